#include "platform/zpkcore/logger.h"

#include <cerrno>
#include <cstring>

#include "platform/zpkcore/os_specific.h"
#include "platform/text/text.h"
#include "platform/zpkcore/root_object.h"

namespace NORXZPK20 {

namespace {

std::string Stamp(int level, const char* tag) {
  TCIMDateTime now = TOSSpecific::GetLocalTime();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%d%s] ", now.GetYear(),
                now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond(),
                now.GetMicrosecond() / 1000, level, tag);
  return text;
}

// Leading and trailing line breaks of a text only space out the entries; the
// entry format supplies its own line end.
std::string Trimmed(const std::string& text) { return Trim(text, "\r\n"); }

}  // namespace

TLogger::~TLogger() {
  if (file_ != nullptr) std::fclose(file_);
}

TZPKStatusCode TLogger::Initialize() {
  (void)TRootObject::GetCoreLogger();
  return TZPKStatusCode::kSuccess;
}

void TLogger::Log(int level, const std::string& text) { Write(level, "", Trimmed(text)); }

void TLogger::LogSecondary(int level, const std::string& text) { Write(level, "+", text); }

void TLogger::Write(int level, const char* tag, const std::string& text) {
  if (level > level_) return;
  std::string prefix = Stamp(level, tag);
  std::string entry;
  size_t start = 0;
  // Every line of a multi-line text carries the prefix, so the file stays
  // one entry per line whatever the text holds.
  do {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    entry += prefix + line + "\n";
    start = end == std::string::npos ? std::string::npos : end + 1;
  } while (start != std::string::npos && start < text.size());

  std::lock_guard<std::mutex> lock(mutex_);
  Emit(entry);
}

void TLogger::Emit(const std::string& entry) {
  if (file_ == nullptr) {
    if (pending_.size() >= kMaxPendingEntries) pending_.pop_front();
    pending_.push_back(entry);
    return;
  }
  std::fputs(entry.c_str(), file_);
  std::fflush(file_);
}

void TLogger::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr) std::fflush(file_);
}

int TLogger::GetLevel() const { return level_; }

void TLogger::SetLevel(int level) { level_ = level; }

std::string TLogger::GetOutputFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

TZPKStatusCode TLogger::SetOutputFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ae");
  std::lock_guard<std::mutex> lock(mutex_);
  if (file == nullptr) {
    return errno == EACCES ? TZPKStatusCode::kAccessDenied : TZPKStatusCode::kFileError;
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  path_ = path;
  for (const std::string& entry : pending_) std::fputs(entry.c_str(), file_);
  pending_.clear();
  std::fflush(file_);
  return TZPKStatusCode::kSuccess;
}

ILogger* TRootObject::GetCoreLogger() {
  // Never destroyed: threads may still log while the process exits.
  static TLogger* logger = new TLogger();
  return logger;
}

}  // namespace NORXZPK20
