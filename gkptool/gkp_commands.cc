// The commands comparelocal, compareweb, copy and expand, and the package
// search they share.
#include <algorithm>

#include "gkptool/gkp.h"
#include "gkptool/gkp_return_codes.h"
#include "gkptool/gkp_text.h"
#include "gkptool/gkp_tool.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace gkptool {

using NORXZPK20::TOSSpecific;

namespace {

// appendSeparator checks only the last character: "/a/b" becomes "/a/b/", "/a/b/" is unchanged,
// and an empty path becomes the separator itself.
const std::string& kSep = TOSSpecific::kFileSeparator;

void appendSeparator(std::string& path) {
  if (path.empty() || path.back() != kSep.back()) path += kSep;
}

bool isPackageFileName(const std::string& name) {
  std::string lower = NORXZPK20::ToLowerAscii(name);
  // Case-insensitive substring tests, so "ORX_UTL_GKP_0100_A.XML" qualifies, and ".xml" need not
  // be at the end.
  return lower.find("orx_utl_gkp") != std::string::npos && lower.find(".xml") != std::string::npos;
}

// Creates the directory with its parents; a failure shows up in what follows.
void makeDirectory(const std::string& path) {
  try {
    TOSSpecific::CreateDirectories(path);
  } catch (const NORXZPK20::TZPKException&) {
  }
}

// Removes the directory tree without following links; failures are ignored.
void removeDirectory(const std::string& path) {
  try {
    TOSSpecific::RemoveTree(path);
  } catch (const NORXZPK20::TZPKException&) {
  }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Keeps only the entries that exist as files under the directory. names is cleared first, so a
// missing directory gives false and an empty list.
bool GKPTool::listFiles(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  std::string dir = directory;
  appendSeparator(dir);
  if (!TOSSpecific::DirExists(dir)) return false;
  try {
    for (const std::string& name : TOSSpecific::ListDir(dir))
      if (TOSSpecific::FileExists(dir + name)) names.push_back(name);
  } catch (const NORXZPK20::TZPKException&) {
    return false;
  }
  return true;
}

// `result` must come in as a default object or an earlier best, since only a supported candidate
// with a strictly higher version replaces it; on a tie the first in listing order stays.
// `directory` gets a trailing separator once any package file is seen, which changes the caller's
// string, and compareLocal builds resultName_ from it.
bool GKPTool::findLatestGKP(GKP& result, std::string& directory, const std::string& machineType,
                            int osCode, int archCode) {
  std::vector<std::string> names, candidates;
  listFiles(directory, names);
  for (const std::string& name : names) {
    if (!isPackageFileName(name)) continue;
    appendSeparator(directory);
    candidates.push_back(directory + name);
    logMessage("Find a GKP(" + name + ") under dir " + directory + "\n");
  }
  bool found = false;
  GKP work;
  for (const std::string& path : candidates) {
    work.load(path);
    if (work.isValid() && work.isSupported(machineType, osCode, archCode) &&
        work.compareVersion(result) == 1) {
      result.load(path);
      found = true;
      logMessage("Under dir " + directory + ", latest supported gkp is set to be " + path + ".\n");
    }
  }
  return found;
}

int GKPTool::compareLocal() {
  // The first check also marks the command line invalid; the second rejects extra values or
  // missing directories without marking it.
  if (osWords_.empty() || archTypes_.empty() || machineTypes_.empty()) {
    invalid_ = true;
    return kGKPInvalidCommandLine;
  }
  if (osWords_.size() > 1 || archTypes_.size() > 1 || machineTypes_.size() > 1 ||
      localDir_.empty() || secondDir_.empty())
    return kGKPInvalidCommandLine;
  const int os = firstOSCode(), arch = firstArchCode();
  GKP local, second;
  bool foundLocal = false, foundSecond = false;
  for (const std::string& mt : machineTypes_)
    if (!(foundLocal = findLatestGKP(local, localDir_, mt, os, arch))) break;
  for (const std::string& mt : machineTypes_)
    if (!(foundSecond = findLatestGKP(second, secondDir_, mt, os, arch))) break;

  if (!foundLocal && !foundSecond) return kGKPLocalNone;
  if (local.getVersion() == "0.00" && second.getVersion() == "0.00") return kGKPLocalNone;
  // Example: local 1.20 against second 1.05 gives kGKPLocalHigher, with resultName_ being
  // localDir_ (now ending in a separator) followed by the package name.
  if (local > second) {
    resultName_ = localDir_ + local.getName();
    resultVersion_ = local.getVersion();
    return kGKPLocalHigher;
  }
  if (local < second) {
    resultName_ = secondDir_ + second.getName();
    resultVersion_ = second.getVersion();
    return kGKPLocalLower;
  }
  if (local == second) {
    resultName_ = localDir_ + local.getName();
    resultVersion_ = local.getVersion();
    return kGKPLocalSame;
  }
  // Reached when the versions tie numerically but the version texts or the names differ, e.g.
  // "1.2" against "1.20".
  return kGKPInternalFailure;
}

// Needs exactly one OS and one architecture. The web side is fetched as descriptors only into a
// fresh directory under the log directory, which is removed before every return that follows its
// creation. Unlike compareLocal, resultName_ carries no directory.
int GKPTool::compareWeb() {
  if (osWords_.size() != 1 || archTypes_.size() != 1 || localDir_.empty())
    return kGKPInvalidCommandLine;
  const int os = firstOSCode(), arch = firstArchCode();
  const std::string web = getLogDirectory() + "web";
  // What an earlier run left behind must not pass for the web's answer, and
  // what another user put under the name must neither be used nor removed.
  try {
    TOSSpecific::RecreateOwnDirectory(web);
  } catch (const NORXZPK20::TZPKException& e) {
    logMessage("GKPTool::compareWeb() : the download directory cannot be used: " + e.GetDetail());
    return kGKPInternalFailure;
  }
  int fetched = acquireToDir(web, true);
  if (fetched != kGKPSuccess)
    logMessage("There is no GKP on Orx website for given machine type, OS and Architecture.");
  int code;
  if (fetched == kGKPInternalFailure) {
    // The service could not be asked: nothing is known about the web side.
    code = kGKPInternalFailure;
  } else {
    GKP onWeb, local;
    // downloadDir_ now names the web directory, set by acquireToDir, so this reads the fresh
    // download. rawMachineTypes_ is passed as the single machine type to match.
    bool foundWeb = findLatestGKP(onWeb, downloadDir_, rawMachineTypes_, os, arch);
    bool foundLocal = findLatestGKP(local, localDir_, rawMachineTypes_, os, arch);
    if (!foundWeb && !foundLocal) {
      code = kGKPWebNone;
    } else if (!foundWeb) {
      logMessage("There is no GKP under " + web +
                 " fit for given machine type, OS and Architecture.");
      resultName_ = local.getName();
      resultVersion_ = local.getVersion();
      code = kGKPWebLocalHigher;
    } else if (!foundLocal) {
      logMessage("There is no GKP under " + localDir_ +
                 " fit for given machine type, OS and Architecture.");
      resultName_ = onWeb.getName();
      resultVersion_ = onWeb.getVersion();
      code = kGKPWebLocalLower;
    } else if (onWeb.getVersion() == "0.00" && local.getVersion() == "0.00") {
      code = kGKPLocalNone;
    } else if (onWeb > local) {
      resultName_ = onWeb.getName();
      resultVersion_ = onWeb.getVersion();
      code = kGKPWebLocalLower;
    } else if (onWeb < local) {
      resultName_ = local.getName();
      resultVersion_ = local.getVersion();
      code = kGKPWebLocalHigher;
    } else if (onWeb == local) {
      resultName_ = onWeb.getName();
      resultVersion_ = onWeb.getVersion();
      code = kGKPWebSame;
    } else {
      code = kGKPInternalFailure;
    }
  }
  removeDirectory(web);
  return code;
}

// Returns 0 on success so that callers can write `if (int refused = ...)`; any other code is
// passed back unchanged. A failure to create the target shows up only in the later copy or unpack.
int GKPTool::preparePackageTarget(GKP& package) {
  // The target is required: without it there is nowhere to copy or unpack to.
  if (osWords_.size() != 1 || archTypes_.size() != 1 || machineTypes_.size() != 1 ||
      localDir_.empty() || targetDir_.empty())
    return kGKPInvalidCommandLine;
  if (!findLatestGKP(package, localDir_, rawMachineTypes_, firstOSCode(), firstArchCode()))
    return kGKPNoPackage;
  resultName_ = localDir_ + package.getName();
  resultVersion_ = package.getVersion();
  logMessage("mkdir " + targetDir_ + "\n");
  makeDirectory(targetDir_);
  return kGKPSuccess;
}

int GKPTool::expand() {
  GKP package;
  if (int refused = preparePackageTarget(package)) return refused;

  int code = kGKPSuccess;
  const std::string archive = localDir_ + package.getName() + ".zip";
  // The descriptor is copied even when unpacking failed. A copy failure overwrites
  // kGKPExpandFailed, so failure of both reports kGKPCopyFailed.
  if (runUnzip(archive, targetDir_) != 0) code = kGKPExpandFailed;

  const std::string xml = localDir_ + package.getName() + ".xml";
  std::string target = targetDir_;
  appendSeparator(target);
  int status = 0;
  try {
    TOSSpecific::CopyFile(xml, target + package.getName() + ".xml");
  } catch (const NORXZPK20::TZPKException& e) {
    status = 1;
    logMessage("GKPTool::expand() : " + std::string(e.what()) + "\n");
  }
  logMessage("Execute command: (copy " + quoted(xml) + " " + quoted(targetDir_) +
             "), return code is " + std::to_string(status) + "\n");
  if (status != 0) code = kGKPCopyFailed;
  return code;
}

// Runs miniunz from the program's directory with "-od" before the target. A path such as "-x.zip"
// is passed as "./-x.zip". The exit status is returned, and the command is logged with every
// argument quoted.
int GKPTool::runUnzip(const std::string& archive, const std::string& target) {
  const std::string program = TOSSpecific::GetProgramDir() + kSep + "miniunz";
  // A path that begins with "-" must not pass for an option.
  auto asPath = [](const std::string& path) { return path.rfind("-", 0) == 0 ? "./" + path : path; };
  std::vector<std::string> args{asPath(archive), "-od", asPath(target)};
  std::string output;
  int status = TOSSpecific::SpawnProcess(program, args, output, -1);
  std::string command = quoted(program);
  for (const std::string& arg : args) command += " " + quoted(arg);
  logMessage("Execute command: (" + command + "), return code is " + std::to_string(status) +
             "\n");
  if (!output.empty()) logMessage(output);
  return status;
}

// Copies each file whose name begins with "<name>.", e.g. both the .xml and the .zip. A failed
// file does not stop the others, but any failure, or copying no file at all, returns
// kGKPCopyFailed. The logged wildcard command only describes the per-file copies.
int GKPTool::copy() {
  GKP package;
  if (int refused = preparePackageTarget(package)) return refused;

  // Every file of the package's base name: "<name>.*".
  std::vector<std::string> names;
  listFiles(localDir_, names);
  const std::string prefix = package.getName() + ".";
  std::string target = targetDir_;
  appendSeparator(target);
  int status = 0;
  size_t copied = 0;
  for (const std::string& name : names) {
    if (name.rfind(prefix, 0) != 0) continue;
    try {
      TOSSpecific::CopyFile(localDir_ + name, target + name);
      ++copied;
    } catch (const NORXZPK20::TZPKException& e) {
      status = 1;
      logMessage("GKPTool::copy() : " + std::string(e.what()) + "\n");
    }
  }
  if (copied == 0) status = 1;
  logMessage("Execute command: (copy " + quoted(localDir_ + prefix + "*") + " " +
             quoted(targetDir_) + "), return code is " + std::to_string(status) + "\n");
  return status == 0 ? kGKPSuccess : kGKPCopyFailed;
}

}  // namespace gkptool
