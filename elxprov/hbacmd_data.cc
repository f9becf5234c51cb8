#include "elxprov/hbacmd_data.h"

#include <cstdlib>

#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace elxprov {

namespace {

using NORXZPK20::TOSSpecific;

// The tool's command words by command id.
constexpr const char* kCommandWords[] = {"ListHBAs", "HBAAttrib", "PortAttrib", "PortStat",
                                         "TargetMapping"};
constexpr int kCommandCount = sizeof kCommandWords / sizeof kCommandWords[0];
constexpr const char* kToolName = "HbaCmd.exe";
constexpr const char* kToolSubdir = "HBAnyware";
constexpr const char* kPortWWN = "Port WWN";

// The lines of an output, cut at each line feed; a last line without a line
// feed is a line too.
std::string TrimSpace(const std::string& text) { return NORXZPK20::Trim(text, " \t\f\v\n\r"); }

// The entry of a line: key before the first ":", value after it, both
// trimmed; none for a line without ":".
std::optional<std::pair<std::string, std::string>> Entry(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(TrimSpace(line.substr(0, colon)), TrimSpace(line.substr(colon + 1)));
}

std::optional<registry::TRegistryKey> OpenToolKey() {
  if (auto key = registry::TRegistryKey::Open(THbaCmdData::kRegistryKey)) return key;
  return registry::TRegistryKey::Open(THbaCmdData::kRegistryKeyWow64);
}

}  // namespace

THbaCmdData::THbaCmdData(NORXZPK20::ILogger& logger) : logger_(logger) {}

THbaCmdData::THbaCmdData() : THbaCmdData(*NORXZPK20::TRootObject::GetCoreLogger()) {}

int THbaCmdData::TimeLimitSeconds() {
  std::optional<std::string> setting = TOSSpecific::GetEnv(kTimeLimitSetting);
  if (!setting || setting->empty()) return kDefaultTimeLimitSeconds;
  char* end = nullptr;
  long seconds = std::strtol(setting->c_str(), &end, 10);
  if (*end != '\0' || seconds <= 0 || seconds > 86400) return kDefaultTimeLimitSeconds;
  return static_cast<int>(seconds);
}

int THbaCmdData::FindHbaCmd() {
  std::optional<registry::TRegistryKey> key = OpenToolKey();
  if (!key) return -1;
  std::optional<size_t> size = key->QueryValueSize(kRegistryValue);
  std::optional<std::string> data = key->QueryValue(kRegistryValue);
  if (!size || !data) return -1;
  // The registry hands out a string with its terminating NUL: the directory
  // is the text before it.
  installDir_ = data->substr(0, data->find('\0'));
  if (installDir_.empty() || installDir_[0] != '/') {
    // A relative directory would make the tool path depend on the current
    // directory of the host.
    logger_.Log(1, "THbaCmdData::FindHbaCmd() : " + std::string(kRegistryValue) +
                       " is not an absolute directory: '" + installDir_ + "'");
    return -1;
  }
  toolPath_ = installDir_ + kToolName;
  if (TOSSpecific::FileExists(toolPath_)) return 0;
  toolPath_ = installDir_ + kToolSubdir + TOSSpecific::kFileSeparator + kToolName;
  return TOSSpecific::FileExists(toolPath_) ? 0 : -1;
}

std::optional<std::string> THbaCmdData::Run(int command, const std::vector<std::string>& extra) {
  if (command < 0 || command >= kCommandCount) {
    logger_.Log(0, "THbaCmdData::RunHbaCmd() : unknown command id " + std::to_string(command));
    return std::nullopt;
  }
  std::vector<std::string> args{kCommandWords[command]};
  args.insert(args.end(), extra.begin(), extra.end());
  const int limit = TimeLimitSeconds();
  std::string output;
  int code = TOSSpecific::SpawnProcess(toolPath_, args, output, limit);
  std::string what = "THbaCmdData::RunHbaCmd() : " + toolPath_ + " " + kCommandWords[command];
  if (!extra.empty()) what += " " + extra.front();
  if (code == TOSSpecific::kSpawnNotStarted) {
    logger_.Log(0, what + " could not be started");
    return std::nullopt;
  }
  if (code == TOSSpecific::kSpawnTimedOut) {
    logger_.Log(0, what + " was ended after the time limit of " + std::to_string(limit) + " s");
    return std::nullopt;
  }
  if (code != 0) {
    logger_.Log(0, what + " failed with exit code " + std::to_string(code));
    return std::nullopt;
  }
  return output;
}

std::optional<std::string> THbaCmdData::RunHbaCmd(int command) { return Run(command, {}); }

std::optional<std::string> THbaCmdData::RunHbaCmdForPort(int command, const std::string& portWWN) {
  return Run(command, {portWWN});
}

void THbaCmdData::ParseListHBAs(const std::string& output) {
  THbaRecord current;
  for (const std::string& line : NORXZPK20::SplitLines(output)) {
    auto entry = Entry(line);
    if (!entry) continue;
    // A "Port WWN" starts the next port only once the current record has
    // one, so entries before the first "Port WWN" belong to the first port.
    if (entry->first == kPortWWN && current.count(kPortWWN) != 0) {
      ports_.push_back(std::move(current));
      current.clear();
    }
    current.insert(std::move(*entry));
  }
  ports_.push_back(std::move(current));
}

int THbaCmdData::ParseHBAAttrib(const std::string& output, const THbaRecord& port) {
  auto wwn = port.find(kPortWWN);
  if (wwn == port.end()) return -1;
  std::vector<std::string> lines = NORXZPK20::SplitLines(output);
  size_t first = 0;
  while (first < lines.size() && lines[first].find(wwn->second) == std::string::npos) ++first;
  THbaRecord attributes;
  for (size_t i = first + 1; i < lines.size(); ++i) {
    if (auto entry = Entry(lines[i])) attributes.insert(std::move(*entry));
  }
  attributes_.push_back(std::move(attributes));
  return 0;
}

std::optional<THbaPortData> THbaCmdData::Collect() {
  ports_.clear();
  attributes_.clear();
  rawOutput_.clear();
  if (FindHbaCmd() != 0) return std::nullopt;
  std::optional<std::string> list = RunHbaCmd(kListHBAs);
  if (!list) return std::nullopt;
  rawOutput_ = *list;
  ParseListHBAs(*list);
  for (const THbaRecord& port : ports_) {
    auto wwn = port.find(kPortWWN);
    if (wwn == port.end()) return std::nullopt;
    std::optional<std::string> attrib = RunHbaCmdForPort(kHBAAttrib, wwn->second);
    if (!attrib) return std::nullopt;
    rawOutput_ += *attrib;
    ParseHBAAttrib(*attrib, port);
    // These outputs only go into the raw data: a failure (logged by Run)
    // leaves its part out and keeps the adapters and ports.
    for (int command : {kPortAttrib, kPortStat, kTargetMapping}) {
      if (std::optional<std::string> output = RunHbaCmdForPort(command, wwn->second)) rawOutput_ += *output;
    }
  }
  return THbaPortData{ports_, attributes_};
}

}  // namespace elxprov
