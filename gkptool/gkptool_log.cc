/*
 * Keeps the run log of one gkptool run. setUp creates the directory, names the file from the local
 * start time, and appends the opening banner. Each logMessage call appends one time-stamped line,
 * and the destructor appends the closing banner. If the directory cannot be created, the error is
 * ignored. If an append fails, logMessage prints the reason on standard error and returns -1, so
 * the run goes on without a log.
 */
#include "gkptool/gkptool_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace gkptool {
namespace {

using NORXZPK20::TOSSpecific;

const char kOpened[] = "--- GKP tool 1.00 log opened  --------------------------\n";
const char kClosed[] = "--- GKP tool 1.00 log closed  --------------------------\n";

// Writes into a 64-byte buffer, so longer output is cut short. The last two values default to 0,
// so the four-value time prefix can use the same helper.
std::string format(const char* pattern, int a, int b, int c, int d, int e = 0, int f = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d, e, f);
  return buffer;
}

}  // namespace

std::string GKPToolLog::defaultDirectory() {
  return TOSSpecific::GetEnv("SYSTEMDRIVE").value_or("") + TOSSpecific::kFileSeparator +
         "ORX_Support" + TOSSpecific::kFileSeparator + "gkp" + TOSSpecific::kFileSeparator;
}

GKPToolLog::GKPToolLog() { setUp(defaultDirectory()); }

GKPToolLog::GKPToolLog(const std::string& directory) { setUp(directory); }

GKPToolLog::~GKPToolLog() { logMessage(kClosed); }

void GKPToolLog::setUp(const std::string& directory) {
  directory_ = directory;
  try {
    TOSSpecific::CreateDirectories(directory_);
  } catch (const NORXZPK20::TZPKException&) {
    // Not checked here: each entry that cannot be written says so.
  }
  NORXZPK20::TCIMDateTime now = TOSSpecific::GetLocalTime();
  // "%0d" prints the year unpadded, and every later field takes two digits, so the name holds 14
  // digits.
  fileName_ = format("GKPTool_log_%0d%02d%02d%02d%02d%02d.log", now.GetYear(), now.GetMonth(),
                     now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());
  // A separator is added only when it is missing, so "d" and "d/" give the same path. An empty
  // directory becomes just the separator.
  if (directory_.empty() || directory_.back() != TOSSpecific::kFileSeparator.back())
    directory_ += TOSSpecific::kFileSeparator;
  path_ = directory_ + fileName_;
  logMessage(kOpened);
}

int GKPToolLog::logMessage(const std::string& text) {
  NORXZPK20::TCIMDateTime now = TOSSpecific::GetLocalTime();
  std::string entry = format("[%02d:%02d:%02d-%03d]:\t", now.GetHour(), now.GetMinute(),
                             now.GetSecond(), now.GetMicrosecond() / 1000) +
                      text;
  // One entry is one line of the file, written in one append.
  if (!entry.empty() && entry.back() == '\n') entry.pop_back();
  try {
    TOSSpecific::AppendLine(path_, entry);
    return 0;
  } catch (const NORXZPK20::TZPKException& e) {
    // The detail reads "<path>: <system text>".
    std::string reason = e.GetDetail();
    // rfind from position 0 is a starts-with test. Dropping "<path>: " keeps the path from being
    // printed twice in the message below.
    if (reason.rfind(path_ + ": ", 0) == 0) reason.erase(0, path_.size() + 2);
    std::fprintf(stderr, "open run log file[%s] error: %s\n", path_.c_str(), reason.c_str());
    return -1;
  }
}

}  // namespace gkptool
