// The files and the command line of a remote run.
#include <algorithm>

#include "deployment/remote_command.h"
#include "deployment/remote_controller.h"
#include "framework/configuration_model.h"
#include "inventory/query_controller.h"
#include "inventory/system_info.h"
#include "platform/tables/return_code.h"
#include "platform/text/text.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;

namespace {

// The local OS's separator. Every local directory built in this file ends in it before a name is
// joined on.
const std::string& separator() { return TOSSpecific::kFileSeparator; }

bool endsWith(const std::string& text, const std::string& end) {
  // An empty end always matches. The helper is used both for extensions such as ".xml" and for
  // bare suffixes such as "txt".
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name from the update pack used as a file name: a plain name only.
bool isPlainFileName(const std::string& name) {
  // Rejects empty names, "." and "..", any name holding either slash, and any name holding "..".
  // So "a/b", "x\\y" and "v1..2" all fail, while "fw1.sh" passes.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// A path counts only if it exists and is not a directory. An exception from the OS layer counts as
// absent.
bool isReadableFile(const std::string& path) {
  try {
    return TOSSpecific::FileExists(path) && !TOSSpecific::DirExists(path);
  } catch (const NORXZPK20::TZPKException&) {
    return false;
  }
}

}  // namespace

// ORX_PORTABLE_EXEC_DIR wins when it is set. Otherwise the program's own directory is used, and
// that choice is logged at level 4.
std::string RemoteController::getWorkingDir() {
  if (std::optional<std::string> dir = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR")) return *dir;
  std::string dir = TOSSpecific::GetProgramDir();
  log(4, "\nRemoteController::getWorkingDir()  Environment Variable ORX_PORTABLE_EXEC_DIR is NULL, using " + dir +
             "\n");
  return dir;
}

std::string RemoteController::relocateRelativePath(const std::string& path) {
  // An empty path becomes "./", so it resolves to the base directory itself.
  const std::string given = path.empty() ? "." + separator() : path;
  // Both branches resolve against the same base, because getWorkingDir also prefers
  // ORX_PORTABLE_EXEC_DIR; this branch only adds a log line.
  if (std::optional<std::string> base = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR")) {
    log(4, "\nRemoteController::relocateRelativePath()  Environment Variable ORX_PORTABLE_EXEC_DIR = " + *base +
               "\n");
    return TOSSpecific::RelocateRelativePath(*base, given);
  }
  return TOSSpecific::RelocateRelativePath(getWorkingDir(), given);
}

std::string RemoteController::getLocalDirectory() {
  // -l is preferred over --local, and only the first value of the chosen option counts.
  std::vector<std::string> values = config->getArgumentValues("-l");
  if (values.empty()) values = config->getArgumentValues("--local");
  std::string dir = values.empty() ? std::string() : values.front();
  // A descriptor file named by -l stands for its directory.
  if (endsWith(dir, ".xml") && isReadableFile(relocateRelativePath(dir))) {
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  // A non-empty directory is given a trailing separator so that names can be appended. An empty
  // one stays empty and resolves to "./".
  if (!dir.empty() && !endsWith(dir, separator())) dir += separator();
  return relocateRelativePath(dir);
}

int RemoteController::buildRemoteCommand() {
  // The installer name and the environment prefix both depend on the remote OS id read from the
  // facts; the name also depends on the architecture.
  const std::string installer = getRemoteInstallerName(remoteOs, remoteArch);
  const std::string prefix = getRemoteEnvironmentPrefix(remoteOs);
  // Either one being empty is logged, but only an empty installer name stops the build.
  if (installer.empty() || prefix.empty()) {
    log(1, "The remote OS type: " + std::to_string(remoteOs) + "is not supported.");
  }
  if (installer.empty()) return ReturnCode::kInvalidOs;
  // One call yields two forms: text, which is kept for the log and getCommand, and wire, which is
  // sent to the remote.
  RemoteCommandLine line =
      buildRemoteCommandLine(prefix, remoteDir, installer, config->getCommands(), config->getOptions());
  command = line.text;
  wireCommand = line.wire;
  log(3, "RemoteController::buildRemoteCommand() : " + command);
  return 0;
}

int RemoteController::prepareFiles() {
  int r = collectUpdateFiles();
  // Update files are collected first and the installer last, so on success the installer is the
  // final entry of files. The first nonzero code is returned.
  return r != 0 ? r : addInstallerFile();
}

int RemoteController::collectUpdateFiles() {
  QueryController query;
  query.setUIThread(ui);
  // The query and the pack validation look for the remote machine: its
  // machine type is the four characters that name the model.
  const std::uint16_t os = remoteOs >= 301 && remoteOs <= 304 ? 302 : remoteOs;
  // Worked example: model "7979AC1" gives machine type "7979". A model shorter than four
  // characters is used whole.
  config->setMTM(remoteMachineType.substr(0, 4));
  config->setOSId(os);
  config->setArchitecture(remoteArch);
  if (!config->processQLPKPathsIfNeeded()) return ReturnCode::kNoPackFile;
  query.setConfigurationModel(config);
  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  // The inventory container of the configuration's system info is reused when it exists.
  if (SystemInfo* info = config->getSystemInfo()) ns = info->container;
  if (!ns) {
    // A remote run takes no local inventory: the pack is read into a
    // namespace of its own.
    ns = NORXZPK20::TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
        {}, 0, "root/cimv2");
  }
  query.setNamespace(ns);
  // The query selects the pack's update files for the remote OS, machine type and architecture.
  int r = query.runQuery(os, remoteMachineType.substr(0, 4), remoteArch);
  if (r != 0) {
    log(1, "\nRemoteController failed to get update files when calling runQurey() of QueryController.");
    return r;
  }
  std::vector<std::string> names = query.getUpdateFiles();
  if (names.empty()) {
    log(1, "\nNo update file is selected based on remote machine type, os type and architectrure type.");
    return ReturnCode::kNoPackFile;
  }
  const std::string localDir = getLocalDirectory();
  for (const std::string& name : names) {
    // Empty names and names ending in txt or chg are skipped before the plain-name check.
    if (name.empty() || endsWith(name, "txt") || endsWith(name, "chg")) continue;
    if (!isPlainFileName(name)) {
      log(1, "\nRemoteController::collectUpdateFiles() the update pack names the file \"" + name +
                 "\", which is no plain file name.");
      return ReturnCode::kUpdateXmlError;
    }
    // header.xml stays a bare name and is not joined to the local directory.
    if (name == "header.xml") {
      files.push_back(name);
    } else {
      // A directory that lacks a trailing separator still gets one before the name.
      files.push_back(localDir + (endsWith(localDir, separator()) ? "" : separator()) + name);
    }
  }
  // Runs only after the update files are added. Whatever it finds or fails to find, this method
  // returns 0.
  addGkpFiles();
  return 0;
}

void RemoteController::addGkpFiles() {
  const std::string arch = gkptoolArchName(remoteArch);
  NORXZPK20::TProcessRequest request;
  request.program = TOSSpecific::GetProgramDir() + separator() + "gkptool";
  // gkptool compares the local directory against the remote machine type, OS name and
  // architecture.
  request.args = {"comparelocal", "-l", getLocalDirectory(), "-s", "Empty", "-m", remoteMachineType.substr(0, 4),
                  "-o", remoteOsName(remoteOs), "-a", arch};
  // gkptool logs into the run's log directory, never into its default one.
  request.environment.emplace_back("GKPTOOL_LOG_DIR", config->getLogDir());
  // gkptool's output goes to gkptemp.txt in the current directory and is read back below; a file
  // that cannot be read leaves files unchanged.
  request.outputFile = "gkptemp.txt";
  request.timeLimitSeconds = 600;
  NORXZPK20::TProcessResult result = TOSSpecific::RunProcess(request);
  if (result.outcome == NORXZPK20::TProcessResult::Outcome::kNotStarted) {
    log(1, "RemoteController::addGkpFiles() gkptool could not be started: " + result.error);
    return;
  }
  std::string report;
  try {
    report = TOSSpecific::CaptureFileLoader("gkptemp.txt", false);
  } catch (const NORXZPK20::TZPKException&) {
    return;
  }
  const std::string marker = "Latest supported GKP=";
  for (const std::string& line : NORXZPK20::SplitLines(report)) {
    if (line.find(marker) != std::string::npos) {
      // The package name is the text after the line's first '='. Worked example: "Latest supported
      // GKP=orx_utl_gkp_1.10_7979_rhel5_64" adds that name with .xml and with .zip, both as bare
      // names.
      const std::string latest = line.substr(line.find('=') + 1);
      // Without a package there is nothing to copy.
      if (!latest.empty()) {
        files.push_back(latest + ".xml");
        files.push_back(latest + ".zip");
      }
      // Only the first line holding the marker counts.
      return;
    }
  }
  log(2, "RemoteController::addGkpFiles() gkptool reports no enablement package for the remote system.");
}

int RemoteController::addInstallerFile() {
  // Uses the same name as buildRemoteCommand, so the copied build is the one the command runs.
  const std::string name = getRemoteInstallerName(remoteOs, remoteArch);
  if (name.empty()) return ReturnCode::kInvalidOs;
  // The working directory is searched first, then the local directory. kRemoteInstallerMissing is
  // returned when neither holds a readable file.
  const std::string beside = getWorkingDir() + separator() + name;
  if (isReadableFile(beside)) {
    files.push_back(beside);
    return 0;
  }
  std::string localDir = getLocalDirectory();
  if (!endsWith(localDir, separator())) localDir += separator();
  if (isReadableFile(localDir + name)) {
    files.push_back(localDir + name);
    return 0;
  }
  return ReturnCode::kRemoteInstallerMissing;
}
