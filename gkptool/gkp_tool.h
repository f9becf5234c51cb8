#pragma once
// GKPTool: one run of the enablement-package tool. The constructor opens the
// run log and parses the command line (never fails: problems set the invalid
// flag); run() dispatches the command word and prints the report; the code
// it returns is the exit code.

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gkptool/gkptool_log.h"

namespace gkptool {

class GKP;

// The environment variable that hands the proxy password to gkptool when
// no --proxy-password option is given (so it never stands in an argv).
extern const char kProxyPasswordEnvironment[];

class GKPTool {
 public:
  // `out` receives the report and the other standard-output texts.
  GKPTool(int argc, char** argv, std::ostream& out);
  GKPTool(int argc, char** argv);
  virtual ~GKPTool();
  GKPTool(const GKPTool&) = delete;
  GKPTool& operator=(const GKPTool&) = delete;

  int run();
  void report(unsigned code);
  void printUsage();

  static int getOSType(const std::string& word);
  static int getArchType(const std::string& word);  // 1, 2, or 0 for an unknown word

  // --- the commands (return codes of gkp_return_codes.h)
  int compareLocal();
  int compareWeb();
  int acquire();
  int copy();
  int expand();

  bool findLatestGKP(GKP& result, std::string& directory, const std::string& machineType,
                     int osCode, int archCode);
  bool listFiles(const std::string& directory, std::vector<std::string>& names);
  int acquireToDir(const std::string& directory, bool metadataOnly);
  static int mapAcquireResult(int result);

  // --- what the acquisition reads
  const std::string& getDownloadDirectory() const { return downloadDir_; }
  std::string getLogDirectory();
  std::vector<std::string> getMachineTypes() const { return machineTypes_; }
  std::vector<std::string> getOSWords() const { return osWords_; }
  std::vector<int> getArchTypes() const { return archTypes_; }
  bool isLatest() const { return latest_; }
  bool isReport() const { return report_; }
  std::string getProxyAddress() const { return proxyAddress_; }
  std::string getProxyPort() const { return proxyPort_; }
  std::string getProxyUser() const { return proxyUser_; }
  std::string getProxyPassword() const { return proxyPassword_; }
  GKPToolLog& getLog() { return *log_; }
  std::ostream& getOutput() { return out_; }

  // --- parse results, for tests and the report
  const std::string& getCommand() const { return command_; }
  const std::vector<std::pair<std::string, std::string>>& getOptions() const { return options_; }
  const std::string& getLocalDirectory() const { return localDir_; }
  const std::string& getSecondDirectory() const { return secondDir_; }
  const std::string& getTargetDirectory() const { return targetDir_; }
  const std::string& getResultName() const { return resultName_; }
  const std::string& getResultVersion() const { return resultVersion_; }
  bool isInvalid() const { return invalid_; }

 private:
  void parseCommandLine(int argc, char** argv);
  void interpretOption(const std::string& name, const std::string& value);
  void logMessage(const std::string& text) { log_->logMessage(text); }
  // The tool's OS and architecture codes: of the first OS word and architecture.
  int firstOSCode() const;
  int firstArchCode() const;
  // What copy and expand share: the options, the package and the target
  // directory (made); 0, or the code to end with.
  int preparePackageTarget(GKP& package);
  // Runs miniunz on the package's archive into the target directory; its exit status.
  int runUnzip(const std::string& archive, const std::string& target);

  std::string toolVersion_ = "1.00";
  std::string command_;
  std::vector<std::pair<std::string, std::string>> options_;
  std::string localDir_, secondDir_, targetDir_;
  std::string resultName_, resultVersion_;
  std::vector<std::string> machineTypes_, osWords_;
  std::vector<int> archTypes_;
  std::string rawMachineTypes_, rawOSWords_, rawArchTypes_;
  std::string proxyPort_, proxyUser_, proxyAddress_, proxyPassword_;
  bool invalid_ = false, latest_ = false, report_ = false;
  std::unique_ptr<GKPToolLog> log_;
  std::string logDir_;
  std::string downloadDir_;
  std::ostream& out_;
};

}  // namespace gkptool
