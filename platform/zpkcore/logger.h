#pragma once
// The process-wide core logger. Entries are whole lines written under one
// lock, so two threads never interleave inside an entry. Entries logged
// before SetOutputFile names the file are kept and written to it then.
// An entry is written when its level is at most the set level (0 failures
// ... 4 details).

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/zpk_status.h"

namespace NORXZPK20 {

class ILogger {
 public:
  virtual ~ILogger() = default;
  virtual void Log(int level, const std::string& text) = 0;
  // For output captured from other programs: written as it is, line by line,
  // under the same level rule.
  virtual void LogSecondary(int level, const std::string& text) = 0;
  virtual void Flush() = 0;
  virtual int GetLevel() const = 0;
  virtual void SetLevel(int level) = 0;
  virtual std::string GetOutputFile() const = 0;
  // Opens (appends to) the file; on failure entries stay in memory. A
  // symbolic link, a file that is not regular, or one owned by another user
  // than root or ours is refused (access denied); a new file gets mode 0644.
  // The first entry that cannot be written to it (a full disk) is said once
  // on standard error, naming the file and the reason.
  virtual TZPKStatusCode SetOutputFile(const std::string& path) = 0;
  // Between the two (see TLogHold) entries may be held and written together;
  // a logger that writes every entry at once ignores them.
  virtual void BeginHold() {}
  virtual void EndHold() {}
};

// While it lives, the logger may hold the entries it is given (from any
// code and thread, in their order, each with its own timestamp) and write
// them in few writes of many lines: at about 64 KiB, at the first entry
// after the oldest held one is a second old, at Flush, and when the last
// hold ends. For work that logs many lines in quick succession and never
// waits: an entry is held until one of those comes.
class TLogHold {
 public:
  explicit TLogHold(ILogger& logger) : logger_(logger) { logger_.BeginHold(); }
  ~TLogHold() { logger_.EndHold(); }
  TLogHold(const TLogHold&) = delete;
  TLogHold& operator=(const TLogHold&) = delete;

 private:
  ILogger& logger_;
};

class TLogger : public ILogger {
 public:
  static constexpr int kDefaultLevel = 2;
  static constexpr size_t kMaxPendingEntries = 10000;

  TLogger() = default;
  ~TLogger() override;
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  // Prepares the process-wide logger; may be called more than once.
  static TZPKStatusCode Initialize();

  void Log(int level, const std::string& text) override;
  void LogSecondary(int level, const std::string& text) override;
  void Flush() override;
  int GetLevel() const override;
  void SetLevel(int level) override;
  std::string GetOutputFile() const override;
  TZPKStatusCode SetOutputFile(const std::string& path) override;
  void BeginHold() override;
  void EndHold() override;

 private:
  void Write(int level, const char* tag, std::string_view text);
  void Emit(const std::string& entry);
  void Append(const std::string& text);
  void WriteHeld();  // with mutex_ held


  mutable std::mutex mutex_;
  std::atomic<int> level_{kDefaultLevel};
  std::string path_;
  std::unique_ptr<TWritableFile> file_;
  std::deque<std::string> pending_;
  bool writeFailureSaid_ = false;
  int holds_ = 0;
  std::string held_;  // whole entry lines waiting for one write
  std::chrono::steady_clock::time_point heldSince_{};
};

// A text of many lines that is made in pieces, logged as a series of entries
// whose lines are, timestamps aside, the lines of one entry of the whole
// text. An entry ends only where a line ends between two non-empty lines,
// since Log trims the line breaks at an entry's edges.
class TLogLinesWriter {
 public:
  // Entries of about `entrySize` bytes at `level`.
  TLogLinesWriter(ILogger& logger, int level, std::size_t entrySize = 64u << 10)
      : logger_(logger), level_(level), entrySize_(entrySize) {}
  TLogLinesWriter(const TLogLinesWriter&) = delete;
  TLogLinesWriter& operator=(const TLogLinesWriter&) = delete;

  // The next piece of the text.
  void Append(std::string_view piece);
  // Logs the rest; a text that was all empty is one entry, as Log gives it.
  void Finish();

 private:
  ILogger& logger_;
  int level_;
  std::size_t entrySize_;
  std::string pending_;
  std::string rest_;  // the text after the last cut is moved here
  std::size_t checked_ = 0;  // line ends before this were looked at
  bool logged_ = false;
};

// Entries that come in quick succession (the selection rules log a few lines
// for each of thousands of updates), handed to another logger as one entry
// of many lines for each run of entries at one level, up to about
// `batchSize` bytes, and at Flush or destruction. The lines are, timestamps
// aside, those the entries would have given one by one; an entry that is
// only line breaks goes out alone, as Log would write it.
class TBatchedLogger : public ILogger {
 public:
  explicit TBatchedLogger(ILogger& target, std::size_t batchSize = 64u << 10)
      : target_(target), batchSize_(batchSize) {}
  ~TBatchedLogger() override { Flush(); }
  TBatchedLogger(const TBatchedLogger&) = delete;
  TBatchedLogger& operator=(const TBatchedLogger&) = delete;

  void Log(int level, const std::string& text) override;
  void LogSecondary(int level, const std::string& text) override;
  void Flush() override;
  int GetLevel() const override { return target_.GetLevel(); }
  void SetLevel(int level) override;
  std::string GetOutputFile() const override { return target_.GetOutputFile(); }
  TZPKStatusCode SetOutputFile(const std::string& path) override;
  void BeginHold() override { target_.BeginHold(); }
  void EndHold() override { target_.EndHold(); }

 private:
  ILogger& target_;
  std::size_t batchSize_;
  int batchLevel_ = 0;
  std::string batch_;  // the entries so far, each line-break-trimmed and ended by "\n"
};

}  // namespace NORXZPK20
