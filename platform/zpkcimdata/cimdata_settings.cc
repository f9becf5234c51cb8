#include "platform/zpkcimdata/cimdata_settings.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/urltext/url_credentials.h"
#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

bool ParseBool(const std::string& value, bool& out) {
  std::string lower = ToLowerAscii(value);
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") return out = true, true;
  if (lower == "0" || lower == "no" || lower == "false" || lower == "off") return out = false, true;
  return false;
}

}  // namespace

TCIMDataSettings TCIMDataSettings::Defaults(const std::string& programDir) {
  TCIMDataSettings settings;
  settings.outputDir = TOSSpecific::GetEnv("SYSTEMDRIVE").value_or("") + "/ORX_Support";
  settings.testList = TOSSpecific::RelocateRelativePath(programDir, "diagtests.lst");
  return settings;
}

TCIMDataSettings TCIMDataSettings::Parse(const std::string& text, const std::string& programDir) {
  TCIMDataSettings settings = Defaults(programDir);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      settings.warnings.push_back("line " + std::to_string(number) + ": no '=' in \"" + line + "\"");
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    auto path = [&] { return value.empty() ? value : TOSSpecific::RelocateRelativePath(programDir, value); };
    if (key == "OutputDir") {
      if (!value.empty()) settings.outputDir = path();
    } else if (key == "TransferDestination") {
      // A URL stays as it is; a directory is relocated like every other path.
      settings.transferDestination = value.find("://") != std::string::npos ? value : path();
      // A password in the URL: no core file of this run may hold it.
      if (urltext::MaskURLCredentials(value) != value) TOSSpecific::DisableCoreDumps();
    } else if (key == "TestList") {
      if (!value.empty()) settings.testList = path();
    } else if (key == "TestTimeLimit") {
      int seconds = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (error != std::errc() || end != value.data() + value.size() || seconds <= 0) {
        settings.warnings.push_back("line " + std::to_string(number) +
                                    ": TestTimeLimit needs a number of seconds above 0");
      } else {
        settings.testTimeLimitSeconds = seconds;
      }
    } else if (key == "OEM") {
      if (!ParseBool(value, settings.oem)) {
        settings.warnings.push_back("line " + std::to_string(number) + ": OEM needs yes or no");
      }
    } else {
      settings.warnings.push_back("line " + std::to_string(number) + ": unknown setting " + key);
    }
  }
  return settings;
}

TCIMDataSettings TCIMDataSettings::Load(const std::string& path, const std::string& programDir) {
  if (!TOSSpecific::FileExists(path)) return Defaults(programDir);
  try {
    return Parse(TOSSpecific::CaptureFileLoader(path, false), programDir);
  } catch (const TZPKException& e) {
    TCIMDataSettings settings = Defaults(programDir);
    settings.warnings.push_back(e.what());
    return settings;
  }
}

std::string TCIMDataSettings::DefaultPath() {
  if (auto path = TOSSpecific::GetEnv("ZPKCIMDATA_CONF"); path && !path->empty()) return *path;
  return TOSSpecific::GetProgramDir() + TOSSpecific::kFileSeparator + "zpkcimdata.conf";
}

}  // namespace NORXZPK20
