#include "platform/zlt_client/zlt_config.h"

#include <mutex>

#include "platform/text/text.h"
#include "platform/zlt_client/zlt_exception.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace zltl {
namespace {

using NORXZPK20::TOSSpecific;

std::mutex rootMutex;
std::string rootDirectory = ".";

std::string trim(const std::string& s) { return NORXZPK20::Trim(s, " \t"); }

// The key of a "key = value" line, "" for a comment or a line without "=".
std::string keyOf(const std::string& line) {
  std::string t = trim(line);
  if (t.empty() || t[0] == '#') return "";
  size_t eq = t.find('=');
  return eq == std::string::npos ? "" : trim(t.substr(0, eq));
}

}  // namespace

const std::string Config::SERVICE_LOCATION = "_ORX.SP_LOCATION_URL";
const std::string Config::CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED =
    "CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED";
const std::string Config::CUSTOMER_SUPPLIED_HTTP_PROXY_LOCATION_ =
    "CUSTOMER_SUPPLIED_HTTP_PROXY_LOCATION_";
const std::string Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PORT_ = "CUSTOMER_SUPPLIED_HTTP_PROXY_PORT_";
const std::string Config::CUSTOMER_SUPPLIED_HTTP_PROXY_USERID_ =
    "CUSTOMER_SUPPLIED_HTTP_PROXY_USERID_";
const std::string Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_ =
    "CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_";
const std::string Config::DIRECT_LAN_CONNECT_ALLOWED = "DIRECT_LAN_CONNECT_ALLOWED";
const std::string Config::CONNECT_TIMEOUT = "CONNECT_TIMEOUT";
const std::string Config::LOW_SPEED_TIME = "LOW_SPEED_TIME";
const std::string Config::TEXT_TIME_LIMIT = "TEXT_TIME_LIMIT";
const std::string Config::FILE_TIME_BASE = "FILE_TIME_BASE";
const std::string Config::FILE_MIN_RATE = "FILE_MIN_RATE";
const std::string Config::YES = "yes";
const std::string Config::NO = "no";

void Config::setRootDataDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(rootMutex);
  rootDirectory = dir.empty() ? "." : dir;
}

std::string Config::getRootDataDirectory() {
  std::lock_guard<std::mutex> lock(rootMutex);
  return rootDirectory;
}

void Config::load(Kind kind, bool createIfMissing) {
  std::string dir = getRootDataDirectory();
  if (dir.back() != '/') dir += '/';
  path_ = dir + (kind == CONNECT ? "zltConnect.properties" : "zltBase.properties");
  lines_.clear();
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader(path_, false);
  } catch (const NORXZPK20::TZPKException& e) {
    if (!createIfMissing || TOSSpecific::FileExists(path_))
      throw ZLTException(ZLTMessage::CmnConfigError, e.what());
    return;
  }
  lines_ = NORXZPK20::SplitLines(text);
}

std::optional<std::string> Config::getProperty(const std::string& key) const {
  for (const std::string& line : lines_)
    if (keyOf(line) == key) return trim(line.substr(line.find('=') + 1));
  return std::nullopt;
}

void Config::setProperty(const std::string& key, const std::string& value) {
  if (key.find_first_of("\r\n=") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    throw ZLTException(ZLTMessage::CmnConfigError, "a setting may not hold a line end: " + key);
  for (std::string& line : lines_) {
    if (keyOf(line) == key) {
      line = key + " = " + value;
      return;
    }
  }
  lines_.push_back(key + " = " + value);
}

void Config::store(bool /*createIfMissing*/) {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  try {
    TOSSpecific::WriteFileAtomic(path_, text);
  } catch (const NORXZPK20::TZPKException& e) {
    throw ZLTException(ZLTMessage::CmnConfigError, e.what());
  }
}

}  // namespace zltl
