// Running one selected update: its command line, the progress line, the
// managed or plain run and its result.

#include "comparison/association.h"
#include "deployment/brellic_installer.h"
#include "deployment/nkw_package_installer.h"
#include "deployment/update_controller.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/display_data.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/termination.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::Trim;
using NORXZPK20::TZPKException;

namespace {

// The controller that receives every message posted from this file.
constexpr int kTarget = ControllerId::kUpdate;
// Shown both for exit code 140 and for 308, which RunPayload maps to 140.
const char kWowText[] = "Update failed, unable to install 32bit update on Windows 64bit that does not have WOW enabled";

}  // namespace

// Returns true if either the short or the long option lists "all" or the package name. An empty
// package name can match only "all"; for example, "--force all" forces every package.
bool UpdateController::forceRequested(const std::string& shortOption, const std::string& longOption,
                                      const std::string& pkgName) const {
  for (const std::string& option : {shortOption, longOption}) {
    if (!config->isOptionGiven(option)) continue;
    const std::vector<std::string> values = config->getArgumentValues(option);
    if (configurationModel::findArgument("all", values) >= 0) return true;
    if (!pkgName.empty() && configurationModel::findArgument(pkgName, values) >= 0) return true;
  }
  return false;
}

// Runs selected[i] and appends exactly one entry to results on every path, including the early
// return for a missing payload. The order is: choose the command, wrap chained commands in a
// script, report "Running", run, classify the exit code, then record the result.
void UpdateController::RunUpdate(int i) {
  const Association& update = *selected[i];
  const std::string name = update.getProperty("Name");
  const std::string pkgName = update.getProperty("PkgName");
  const std::string payloadPath = packPayloadPath(update);
  if (payloadPath.empty() || !TOSSpecific::FileExists(payloadPath)) {
    config->log(2, "UpdateController::RunUpdate() Update does not have a payload defined or the payload file was not found: " +
                       name);
    postUIMessage(kTarget, UIMessage::kPrint, "\nNo payload present for update " + name);
    updateProblems = true;
    PayloadResult missing{-1, "Update does not have a payload defined or the payload file was not found."};
    results.push_back(missing);
    if (xmlReport) formatUpdateResult(i, missing, false);
    return;
  }

  std::string command = update.getProperty("RunCommand");
  if (forceRequested("-f", "--force", pkgName)) {
    const std::string alternative = update.getProperty("AltCommand");
    if (!alternative.empty()) {
      command = alternative;
      config->log(2, "Force command requested for: " + pkgName);
    } else {
      config->log(2, "Force command requested for: " + pkgName +
                         " but there is no force command defined so we will use the default instead");
    }
  }

  std::string notRunReason;
  // A command that chains steps with ';' or '&&' is turned into a shell script. If
  // GenerateShellScript returns an empty command, the notRunReason it filled in becomes the result
  // text below.
  if (command.find(';') != std::string::npos || command.find("&&") != std::string::npos) {
    if (forceRequested("-o", "--linux-override", pkgName)) {
      // Only the first occurrence is replaced; for example, "x force-if-overridden" becomes "x
      // override".
      const size_t flag = command.find("force-if-overridden");
      if (flag != std::string::npos) {
        command.replace(flag, std::string("force-if-overridden").size(), "override");
        config->log(2, "Linux override requested for: " + pkgName);
      } else {
        config->log(2, "Linux override requested for: " + pkgName +
                           " but the command does not contain the force-if-overridden flag");
      }
    }
    command = GenerateShellScript(update.getProperty("Payload"), command, notRunReason);
  }

  postUIMessage(kTarget, UIMessage::kPrint,
                "(" + std::to_string(i + 1) + " of " + std::to_string(selected.size()) + ") Running " + name);
  // Written before the run, so the result file shows "Running" for as long as the update lasts.
  if (xmlReport) formatUpdateResult(i, PayloadResult{}, true);

  PayloadResult result;
  if (command.empty()) {
    result = {-1, notRunReason.empty() ? "The update has no command to run." : notRunReason};
    config->log(1, "UpdateController::RunUpdate() " + name + ": " + result.output);
  } else {
    result = RunPayload(command);
  }
  // Any termination signal marks the result as interrupted, so the XML shows "Interrupted"
  // whatever the exit code. The signal number is put in front of the output.
  if (NORXZPK20::TerminationSignal() != 0) {
    result.interrupted = true;
    result.output = "Interrupted by signal " + std::to_string(NORXZPK20::TerminationSignal()) + ".\n" + result.output;
  }

  // 0 counts as done, 171 and 172 as warnings, and every other code, including -1 from a run that
  // never started, as a problem.
  if (result.returnCode == 0) {
    postText(kTarget, " done\n");
  } else if (result.returnCode == 171) {
    updateWarnings = true;
    postUIMessage(kTarget, UIMessage::kPrint, " warning (not applicable)\n");
  } else if (result.returnCode == 172) {
    updateWarnings = true;
    postUIMessage(kTarget, UIMessage::kPrint, " warning (pre-reqs not met)\n");
  } else {
    updateProblems = true;
    postUIMessage(kTarget, UIMessage::kPrint,
                  result.returnCode == 140 ? std::string(" ") + kWowText + "\n"
                                           : " Error code=" + std::to_string(result.returnCode) + "\n");
  }
  results.push_back(result);
  if (xmlReport) formatUpdateResult(i, result, false);
}

// A process that could not be started becomes a TZPKException, which RunPayload catches and turns
// into a result of -1.
PayloadResult UpdateController::runPlain(const std::string& program, const std::vector<std::string>& params) {
  UpdateProcessResult run = RunUpdateProcess(program, params, childEnvironment);
  if (!run.started) {
    config->log(1, "UpdateController::RunPayload(): " + run.output);
    throw TZPKException(NORXZPK20::TZPKStatusCode(26), run.output);
  }
  return {run.exitCode, run.output};
}

// Splits the command at its first blank into the program and the rest. The rest is cut at every
// single blank and empty words are dropped, so "setup  -s  -q" gives the parameters "-s" and "-q".
// Quotes are not treated specially, so a quoted argument that contains blanks is split.
PayloadResult UpdateController::RunPayload(const std::string& commandLine) {
  const size_t blank = commandLine.find(' ');
  // The program as the logs name it: with the blank that the Windows file
  // API ignores. Files are opened and programs started by the trimmed name.
  const std::string logged = (blank == std::string::npos ? commandLine : commandLine.substr(0, blank)) + " ";
  const std::string program = Trim(logged, " \t");
  config->log(4, "UpdateController::RunPayload(): Command " + commandLine);
  std::vector<std::string> params;
  if (blank != std::string::npos) {
    const std::string rest = commandLine.substr(blank + 1);
    size_t start = 0;
    // A trailing blank leaves start equal to rest.size(); the empty word read there is skipped and
    // the loop then stops.
    while (start <= rest.size()) {
      size_t end = rest.find(' ', start);
      std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!word.empty()) {
        params.push_back(word);
        config->log(4, "UpdateController::RunPayload(): Parameter(s) " + word);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  PayloadResult result;
  try {
    // The variable only has to be present; any value, even an empty one, selects the plain run.
    if (TOSSpecific::GetEnv("QLPKI_LEGACY_UPDATE").has_value()) {
      config->log(2, "Use legacy update approach for update " + logged);
      result = runPlain(program, params);
    } else {
      std::string output;
      ManagedInstallResult managed = runManagedInstall(program, params, output);
      // An unknown package type, or a managed installer that ran nothing, falls back to the plain
      // run, whose output replaces the managed output.
      if (!managed.ran) {
        config->log(2, "Use legacy update approach for update " + logged);
        result = runPlain(program, params);
      } else {
        config->log(2, "Update applied using QLPKI managed approach for update " + logged);
        result = {managed.returnCode, output};
      }
    }
    // 308 becomes 140, and the WOW text replaces the output.
    if (result.returnCode == 308) result = {140, kWowText};
  } catch (const TZPKException&) {
    result = {-1, "Could not find the update file to run the command" + logged};
  }
  config->log(2, "Start of update " + logged + " log messages (if any): \n" + result.output);
  config->log(2, "End of update " + logged + " log messages.");
  return result;
}

// Returns 2 for BRELLIC, 1 for NKW and -1 for an unknown type; runManagedInstall switches on these
// codes. BRELLIC is checked first, so a file that both checks accept counts as BRELLIC.
int UpdateController::getPackageType(const std::string& path) {
  // Named as the other lines of the run name the program: with its blank.
  const std::string logged = path + " ";
  if (BrellicInstaller(path).isBrellicPackage()) {
    config->log(2, logged + " recognized as BRELLIC");
    return 2;
  }
  if (NKWPackageInstaller(path).isNKWPackage()) {
    config->log(2, logged + " recognized as NKW");
    return 1;
  }
  config->log(2, logged + " package type unknown!");
  return -1;
}

// For an unknown type it sets the output and returns ran=false, so RunPayload falls back to the
// plain run.
ManagedInstallResult UpdateController::runManagedInstall(const std::string& program,
                                                         const std::vector<std::string>& params,
                                                         std::string& output) {
  switch (getPackageType(program)) {
    case 1: {
      ManagedInstallResult result = installNkwPackage(program, params, output);
      config->log(4, "Package type recognized as NKW");
      return result;
    }
    case 2: {
      ManagedInstallResult result = installBrellicPackage(program, params, output);
      config->log(4, "Package type recognized as Brellic");
      return result;
    }
    default:
      output = "package type unknown";
      config->log(4, "Package type not recognized!");
      return {false, -1};
  }
}

// Extracts into "<program>.dir" and cleans up whether or not the extraction succeeded. A failed
// extraction returns ran=false, so the code 4 is never used: RunPayload runs the program plainly
// instead.
ManagedInstallResult UpdateController::installNkwPackage(const std::string& program,
                                                         const std::vector<std::string>& params,
                                                         std::string& output) {
  NKWPackageInstaller installer(program, params, config, childEnvironment);
  const std::string directory = Trim(program, " \t") + ".dir";
  ManagedInstallResult result;
  if (installer.extract(directory)) {
    const int code = installer.install(output);
    // Negative results mean the installer ran nothing; its commands exit 0..255.
    result = {code >= 0, code};
  } else {
    output = "package extraction failed";
    result = {false, 4};
  }
  installer.cleanup();
  return result;
}

// Installs without an extraction step; as with NKW, a negative code means ran=false and leads to
// the plain run.
ManagedInstallResult UpdateController::installBrellicPackage(const std::string& program,
                                                             const std::vector<std::string>& params,
                                                             std::string& output) {
  BrellicInstaller installer(program, params, config, childEnvironment);
  const int code = installer.install(output);
  return {code >= 0, code};
}
