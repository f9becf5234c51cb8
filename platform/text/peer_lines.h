#pragma once
// The lines a peer sends (a remote host, a management module), with the
// memory they take bounded whatever the peer sends:
// - a line longer than maxLineBytes (without the "\r" before its end) is
//   cut there; the rest of it, up to its line end, is dropped and counted
//   (cutLines, cutBytes);
// - lines are handed on as they come while the lines so far stay within the
//   first keptHead bytes; of the lines after, only the last ones within
//   keptTail bytes are kept, and Finish hands them on after telling the gap
//   sink how many lines and bytes between them were left out;
// - one "\r" before a line end is dropped and every other control character
//   but tab becomes "?" (ReplaceControlCharacters), so a terminal escape
//   sequence never reaches a console or a log raw;
// - each piece of data is looked at once, however long the line grows.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace NORXZPK20 {

struct PeerLineLimits {
  std::size_t maxLineBytes = 64u << 10;
  std::size_t keptHead = 1u << 20;
  std::size_t keptTail = 1u << 20;
};

class PeerLineSplitter {
 public:
  using LineSink = std::function<void(const std::string& line)>;
  using GapSink = std::function<void(std::uint64_t lines, std::uint64_t bytes)>;

  explicit PeerLineSplitter(LineSink line, GapSink gap = {}, PeerLineLimits limits = {});

  void Add(std::string_view data);
  // Ends an unended last line and hands on the kept tail; later Adds start afresh.
  void Finish();

  std::uint64_t cutLines() const { return cutLines_; }
  std::uint64_t cutBytes() const { return cutBytes_; }
  std::uint64_t droppedLines() const { return droppedLines_; }
  std::uint64_t droppedBytes() const { return droppedBytes_; }

 private:
  void EndLine();

  LineSink line_;
  GapSink gap_;
  PeerLineLimits limits_;
  std::string pending_;              // the first maxLineBytes + 1 bytes of the pending line
  std::uint64_t lineBytes_ = 0;      // of the pending line so far, also those not kept
  bool endsInReturn_ = false;        // its last byte so far is "\r"
  bool started_ = false;             // some of the pending line has come
  std::size_t headBytes_ = 0;
  bool headFull_ = false;
  std::deque<std::string> tail_;
  std::size_t tailBytes_ = 0;
  std::uint64_t cutLines_ = 0, cutBytes_ = 0, droppedLines_ = 0, droppedBytes_ = 0;
};

// `text` with every control character but tab and line feed replaced by
// "?": the C0 characters, DEL, and the C1 characters, UTF-8 encoded or as
// single bytes outside a UTF-8 sequence. Other bytes stay as they are.
std::string ReplaceControlCharacters(std::string_view text);

}  // namespace NORXZPK20
