/*
 * Splits peer data into lines as it arrives. Add counts every byte of the pending line but keeps
 * at most maxLineBytes + 1 of them. At each line end, EndLine trims the line, replaces control
 * characters, and either hands it on at once while the head budget lasts or queues it in a tail
 * deque trimmed from the front to keptTail bytes. Finish ends an unended line, reports the dropped
 * lines to the gap sink, then hands on the tail.
 */
#include "platform/text/peer_lines.h"

#include <algorithm>
#include <utility>

namespace NORXZPK20 {

PeerLineSplitter::PeerLineSplitter(LineSink line, GapSink gap, PeerLineLimits limits)
    : line_(std::move(line)), gap_(std::move(gap)), limits_(limits) {}

void PeerLineSplitter::Add(std::string_view data) {
  while (!data.empty()) {
    const std::size_t end = data.find('\n');
    const std::string_view piece = data.substr(0, end);
    started_ = true;
    lineBytes_ += piece.size();
    // Only non-empty pieces update endsInReturn_. So "abc\r" then "\n" still ends in a return: the
    // piece before the line end is empty.
    if (!piece.empty()) endsInReturn_ = piece.back() == '\r';
    // One byte more than a line may hold is kept: a "\r" there is the one
    // before the line end, which is dropped, not a cut.
    const std::size_t keep = std::max(limits_.maxLineBytes, limits_.maxLineBytes + 1);
    const std::size_t room = keep - pending_.size();
    pending_.append(piece.substr(0, std::min(room, piece.size())));
    if (end == std::string_view::npos) return;
    EndLine();
    data.remove_prefix(end + 1);
  }
}

void PeerLineSplitter::EndLine() {
  // With maxLineBytes 3, "abcd\r\n" gives lineBytes_ 5 and length 4. That is one cut line and one
  // cut byte, and the kept "abcd" is resized to "abc".
  const std::uint64_t length = lineBytes_ - (endsInReturn_ ? 1 : 0);
  if (length > limits_.maxLineBytes) {
    ++cutLines_;
    cutBytes_ += length - limits_.maxLineBytes;
    pending_.resize(limits_.maxLineBytes);
  } else {
    // Here the whole line was kept, so this resize only drops a final "\r".
    pending_.resize(static_cast<std::size_t>(length));
  }
  std::string line = ReplaceControlCharacters(pending_);
  pending_.clear();
  lineBytes_ = 0;
  endsInReturn_ = false;
  started_ = false;
  const std::size_t size = line.size() + 1;
  // Each line costs its size plus one for its line end. Once a line does not fit the head,
  // headFull_ sends every later line to the tail, even a shorter one that would fit.
  if (!headFull_ && size <= limits_.keptHead - headBytes_) {
    headBytes_ += size;
    line_(line);
    return;
  }
  headFull_ = true;
  tailBytes_ += size;
  tail_.push_back(std::move(line));
  // Popping from the front keeps the newest lines. A single line larger than keptTail is popped as
  // well, leaving the tail empty.
  while (tailBytes_ > limits_.keptTail && !tail_.empty()) {
    tailBytes_ -= tail_.front().size() + 1;
    droppedBytes_ += tail_.front().size() + 1;
    ++droppedLines_;
    tail_.pop_front();
  }
}

void PeerLineSplitter::Finish() {
  if (started_) EndLine();
  // The gap is reported before the tail is handed on, so it falls between the head lines and the
  // tail lines.
  if (droppedLines_ > 0 && gap_) gap_(droppedLines_, droppedBytes_);
  for (const std::string& line : tail_) line_(line);
  tail_.clear();
  tailBytes_ = 0;
  headBytes_ = 0;
  headFull_ = false;
}

namespace {

// The length of the UTF-8 sequence starting at `text[at]`, 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Leads C2–DF, E0–EF and F0–F4 start sequences of 2, 3 and 4 bytes. Any other byte from 80 up
  // starts none.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // A sequence cut short by the end of the text counts as none, so its lead byte is handled as a
  // single byte.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ReplaceControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      const bool control = (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
      out.push_back(control ? '?' : static_cast<char>(c));
      ++at;
      continue;
    }
    if (std::size_t length = Utf8SequenceLength(text, at); length > 0) {
      // The C1 controls U+0080–U+009F are encoded as C2 80 through C2 9F.
      const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
      if (c1) {
        out.push_back('?');
      } else {
        out.append(text.substr(at, length));
      }
      at += length;
      continue;
    }
    // A byte outside a UTF-8 sequence: a C1 character in an 8-bit character set.
    out.push_back(c <= 0x9F ? '?' : static_cast<char>(c));
    ++at;
  }
  return out;
}

}  // namespace NORXZPK20
