#include "platform/zpkcore/logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace NORXZPK20 {

namespace {

// `value` as exactly `width` digits; false when it does not fit.
bool PutDigits(char*& out, int value, int width) {
  if (value < 0) return false;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += width;
  return value == 0;
}

// "yyyy-mm-dd hh:mm:ss.mmm [<level><tag>] ". Every entry line starts with
// it, so the usual case is written digit by digit rather than formatted.
std::string Stamp(int level, const char* tag) {
  TCIMDateTime now = TOSSpecific::GetLocalTime();
  char text[64];
  char* out = text;
  const int millisecond = now.GetMicrosecond() / 1000;
  bool fits = PutDigits(out, now.GetYear(), 4);
  *out++ = '-';
  fits = PutDigits(out, now.GetMonth(), 2) && fits;
  *out++ = '-';
  fits = PutDigits(out, now.GetDay(), 2) && fits;
  *out++ = ' ';
  fits = PutDigits(out, now.GetHour(), 2) && fits;
  *out++ = ':';
  fits = PutDigits(out, now.GetMinute(), 2) && fits;
  *out++ = ':';
  fits = PutDigits(out, now.GetSecond(), 2) && fits;
  *out++ = '.';
  fits = PutDigits(out, millisecond, 3) && fits;
  if (!fits || level < 0 || level > 9 || std::strlen(tag) > 8) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%d%s] ", now.GetYear(),
                  now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond(),
                  millisecond, level, tag);
    return text;
  }
  std::string stamp(text, out);
  stamp.append(" [").append(1, static_cast<char>('0' + level)).append(tag).append("] ");
  return stamp;
}

// Leading and trailing line breaks of a text only space out the entries; the
// entry format supplies its own line end.
std::string_view Trimmed(const std::string& text) { return TrimView(text, "\r\n"); }

// The line ends of a text, found with memchr: a batch of a few thousand
// short lines is counted in a fraction of what a byte-by-byte count takes.
std::size_t CountLineEnds(std::string_view text) {
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

// An entry of many lines (a whole result file logged) is written in pieces of
// whole lines of about this size, so it is never held twice in memory.
constexpr std::size_t kPieceSize = 1u << 20;

// Held entries are written once they fill this much, or at the first entry
// after the oldest of them is this old.
constexpr std::size_t kHeldSize = 64u << 10;
constexpr std::chrono::seconds kMaxHoldTime{1};

}  // namespace

TLogger::~TLogger() = default;

TZPKStatusCode TLogger::Initialize() {
  (void)TRootObject::GetCoreLogger();
  return TZPKStatusCode::kSuccess;
}

void TLogger::Log(int level, const std::string& text) { Write(level, "", Trimmed(text)); }

void TLogger::LogSecondary(int level, const std::string& text) { Write(level, "+", text); }

void TLogger::Write(int level, const char* tag, std::string_view text) {
  if (level > level_) return;
  const std::string prefix = Stamp(level, tag);
  // Each line gets the prefix and a line end: a batch of many short lines
  // would otherwise grow the entry (and copy it) several times.
  const std::size_t lineCount = CountLineEnds(text) + 1;
  const std::size_t size = std::min(kPieceSize + prefix.size() + 1, text.size() + lineCount * (prefix.size() + 1));
  // Every line of a multi-line text carries the prefix, so the file stays
  // one entry per line whatever the text holds; an empty text is one empty entry.
  std::lock_guard<std::mutex> lock(mutex_);
  // A held entry is made where it waits; any other on its own.
  const bool hold = holds_ > 0 && file_ != nullptr;
  std::string own;
  if (hold && held_.empty()) heldSince_ = std::chrono::steady_clock::now();
  std::string& entry = hold ? held_ : own;
  if (!hold) entry.reserve(size);
  // The lines as LineCursor gives them (a "\r" before a line end dropped),
  // each copied with its line end where the text has it.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t found = text.find('\n', pos);
    const std::size_t end = found == std::string_view::npos ? text.size() : found;
    entry.append(prefix);
    if (found != std::string_view::npos && (end == pos || text[end - 1] != '\r')) {
      entry.append(text.data() + pos, end + 1 - pos);
    } else {
      const std::size_t last = end > pos && text[end - 1] == '\r' ? end - 1 : end;
      entry.append(text.data() + pos, last - pos).push_back('\n');
    }
    pos = end + 1;
    if (entry.size() >= kPieceSize && file_ != nullptr) {
      Emit(entry);
      entry.clear();
    }
  }
  if (text.empty()) entry.append(prefix).append("\n");
  if (!hold) {
    if (!entry.empty()) Emit(entry);
  } else if (held_.size() >= kHeldSize || std::chrono::steady_clock::now() - heldSince_ >= kMaxHoldTime) {
    WriteHeld();
  }
}

void TLogger::Emit(const std::string& entry) {
  if (file_ == nullptr) {
    if (pending_.size() >= kMaxPendingEntries) pending_.pop_front();
    pending_.push_back(entry);
    return;
  }
  Append(entry);  // one O_APPEND write of whole lines: lines of other runs never mix
}

void TLogger::Append(const std::string& text) {
  const int error = file_->Append(text);
  if (error == 0 || writeFailureSaid_) return;
  writeFailureSaid_ = true;
  // Said once, directly: the log itself is what failed.
  const std::string notice = "Cannot write the log file " + path_ + ": " + std::strerror(error) +
                             ". Log entries of this run are lost.\n";
  std::fputs(notice.c_str(), stderr);  // unbuffered: one write
}

// Entries are held only once there is a file to write them to.
void TLogger::WriteHeld() {
  if (held_.empty()) return;
  Append(held_);
  held_.clear();
}

void TLogger::BeginHold() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_++ == 0) held_.reserve(kHeldSize + 4096);
}

void TLogger::EndHold() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_ > 0 && --holds_ == 0) {
    WriteHeld();
    std::string().swap(held_);
  }
}

// Only held entries wait; any other was written as it came.
void TLogger::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteHeld();
}

int TLogger::GetLevel() const { return level_; }

void TLogger::SetLevel(int level) { level_ = level; }

std::string TLogger::GetOutputFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

TZPKStatusCode TLogger::SetOutputFile(const std::string& path) {
  // The log directory may be writable by others: a link or a file planted
  // under the log's name must not make us write elsewhere.
  std::unique_ptr<TWritableFile> file;
  if (int error = TOSSpecific::OpenOwnFileForAppend(path, 0644, file); error != 0) {
    // ELOOP: a symbolic link; ENXIO: a FIFO nobody reads; EPERM: not ours.
    const bool refused = error == EACCES || error == EPERM || error == ELOOP || error == ENXIO;
    return refused ? TZPKStatusCode::kAccessDenied : TZPKStatusCode::kFileError;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  WriteHeld();  // held entries belong to the file they were logged for
  file_ = std::move(file);
  path_ = path;
  writeFailureSaid_ = false;
  std::string early;
  for (const std::string& entry : pending_) early += entry;
  pending_.clear();
  if (!early.empty()) Append(early);
  return TZPKStatusCode::kSuccess;
}

namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void TLogLinesWriter::Append(std::string_view piece) {
  pending_.append(piece);
  if (pending_.size() < entrySize_ || pending_.size() < 3) return;
  // The last line end that has a non-empty line on both sides; line ends
  // looked at before are not looked at again.
  const std::size_t first = std::max<std::size_t>(1, checked_ > 0 ? checked_ - 1 : 1);
  for (std::size_t end = pending_.size() - 2; end >= first; --end) {
    if (pending_[end] == '\n' && !IsLineBreak(pending_[end - 1]) && !IsLineBreak(pending_[end + 1])) {
      // The entry is logged where it lies; what follows it goes to the
      // other buffer, which becomes the pending one (both keep their room).
      rest_.assign(pending_, end + 1, std::string::npos);
      pending_.resize(end + 1);
      logger_.Log(level_, pending_);
      pending_.swap(rest_);
      logged_ = true;
      checked_ = pending_.size();  // no line end after the cut qualified
      return;
    }
  }
  checked_ = pending_.size();
}

void TLogLinesWriter::Finish() {
  if (!pending_.empty() || !logged_) logger_.Log(level_, pending_);
  pending_.clear();
  checked_ = 0;
  logged_ = true;
}

void TBatchedLogger::Log(int level, const std::string& text) {
  if (level > target_.GetLevel()) return;  // what the target would drop
  const std::string_view trimmed = Trimmed(text);
  if (level != batchLevel_ || trimmed.empty()) Flush();
  if (trimmed.empty()) {
    target_.Log(level, text);
    return;
  }
  batchLevel_ = level;
  batch_.append(trimmed).append("\n");
  if (batch_.size() >= batchSize_) Flush();
}

void TBatchedLogger::LogSecondary(int level, const std::string& text) {
  Flush();
  target_.LogSecondary(level, text);
}

void TBatchedLogger::Flush() {
  if (!batch_.empty()) target_.Log(batchLevel_, batch_);
  batch_.clear();
  target_.Flush();
}

void TBatchedLogger::SetLevel(int level) {
  Flush();
  target_.SetLevel(level);
}

TZPKStatusCode TBatchedLogger::SetOutputFile(const std::string& path) {
  Flush();
  return target_.SetOutputFile(path);
}

ILogger* TRootObject::GetCoreLogger() {
  // Never destroyed: threads may still log while the process exits.
  static TLogger* logger = new TLogger();
  return logger;
}

}  // namespace NORXZPK20
