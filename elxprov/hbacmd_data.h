#pragma once
// THbaCmdData: what the adapter vendor's command-line tool HbaCmd.exe says
// about the adapter ports of this machine. One object per provider call: it
// finds the tool through the registry, runs it once for the port list and
// four times per port, keeps every output, and parses the port list and
// each port's attributes into records. Nothing is kept between objects.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/zpkcore/logger.h"

namespace elxprov {

// One record: key -> value, the first value of a key kept.
using THbaRecord = std::map<std::string, std::string>;
using THbaRecordList = std::vector<THbaRecord>;

struct THbaPortData {
  THbaRecordList ports;       // one record per port, from "ListHBAs"
  THbaRecordList attributes;  // one record per port, from its "HBAAttrib", in port order
};

class THbaCmdData {
 public:
  enum TCommand { kListHBAs = 0, kHBAAttrib = 1, kPortAttrib = 2, kPortStat = 3, kTargetMapping = 4 };

  // Registry location of the tool's directory.
  static constexpr const char* kRegistryKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Emulex\\HBAnyware";
  static constexpr const char* kRegistryKeyWow64 =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Emulex\\HBAnyware";
  static constexpr const char* kRegistryValue = "HBAnywareDir";
  // Setting (environment) for the time limit of one tool run, in seconds.
  static constexpr const char* kTimeLimitSetting = "QLPKI_HBACMD_TIME_LIMIT";
  static constexpr int kDefaultTimeLimitSeconds = 300;

  explicit THbaCmdData(NORXZPK20::ILogger& logger);
  THbaCmdData();  // logs to the core logger

  // 0 when the tool was found (tool path set), -1 otherwise.
  int FindHbaCmd();
  // The tool's output for the command, or none when it could not be started,
  // was ended by the time limit, was killed or exited with a non-zero code
  // (each logged).
  std::optional<std::string> RunHbaCmd(int command);
  std::optional<std::string> RunHbaCmdForPort(int command, const std::string& portWWN);

  // Appends the port records of a "ListHBAs" output to the port list.
  void ParseListHBAs(const std::string& output);
  // Appends the attribute record of a port's "HBAAttrib" output to the
  // attribute list; -1 (nothing added) when the port record has no "Port WWN".
  int ParseHBAAttrib(const std::string& output, const THbaRecord& port);

  // Runs the tool and parses its outputs; none when the tool is missing or
  // fails, or a port record has no "Port WWN".
  std::optional<THbaPortData> Collect();
  // Every output of the collection, in run order.
  std::string GetRawData() const { return rawOutput_; }

  const std::string& GetToolPath() const { return toolPath_; }
  const THbaRecordList& GetPorts() const { return ports_; }
  const THbaRecordList& GetAttributes() const { return attributes_; }

  // The time limit in force: the setting when it is a positive number,
  // else kDefaultTimeLimitSeconds.
  static int TimeLimitSeconds();

 private:
  std::optional<std::string> Run(int command, const std::vector<std::string>& extra);

  NORXZPK20::ILogger& logger_;
  std::string toolPath_;
  std::string installDir_;
  THbaRecordList ports_;
  THbaRecordList attributes_;
  std::string rawOutput_;
};

}  // namespace elxprov
