/*
 * Runs the install part of the update command: Start takes the updates selected in the
 * configuration's SystemInfo, copies each payload from the pack into the current directory, and
 * runs each update through runGuarded. An exception in one update becomes that update's failed
 * result, and the others still run. A termination signal is checked before each copy and each run;
 * once one arrives, the remaining updates are skipped and the copies are removed. Results are kept
 * in `results`, in the same order as `selected`. They are reported as a status table, optionally
 * also written as XML by the result writer, and end in a finished or finished-with-errors post
 * with a return code.
 */
#include "deployment/update_controller.h"

#include <exception>

#include "deployment/systems_list_path.h"
#include "comparison/association.h"
#include "deployment/update_result_writer.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/display_data.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "inventory/system_info.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/termination.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TFileInfo;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

// Every message the step posts is addressed to the update controller's id.
constexpr int kTarget = ControllerId::kUpdate;

const char kNoticeBroadcom[] =
    "\nNote: The Broadcom firmware update will report an error if those ports are not connected to a switch or "
    "router.\n";

}  // namespace

ControllerOptionList UpdateController::getCommandOptions() {
  // -r, --report and --tui are not in this list, although Start and the status texts test for
  // them.
  return {{"update", ""},  {"up", ""},           {"-l", " "},     {"--local", "="},
          {"--ignore-undetected", "="},           {"-s", " "},     {"--select", "="},
          {"--noinventory", ""}, {"-o", " "},     {"--linux-override", "="},
          {"-f", " "},     {"--force", "="},     {"--update-help", ""},
          {"-x", ""},      {"--xml", ""}};
}

ControllerStepList UpdateController::updateCommandSteps() {
  // Update comes last of the four steps of the command.
  return {ControllerId::kInventory, ControllerId::kQuery, ControllerId::kComparison,
          ControllerId::kUpdate};
}

bool UpdateController::isSafePayloadName(const std::string& name) {
  // Accepts only a plain file name directly inside the pack: "fw.sh" passes, while "", ".", "..",
  // "a/b", "..\\x" and names with an embedded NUL are refused. Both separators are refused on
  // every platform.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string UpdateController::packPayloadPath(const Association& update) const {
  if (!update.hasProperty("Payload")) return "";
  const std::string payload = update.getProperty("Payload");
  if (!isSafePayloadName(payload)) return "";
  // Gives "" for a missing or refused name; otherwise the name is appended to the pack directory
  // exactly as getQLPKDirectory returns it.
  return config->getQLPKDirectory() + payload;
}

UpdateController::UpdateController() = default;
UpdateController::~UpdateController() = default;

int UpdateController::Start() {
  const std::vector<std::string> options = config->getOptions();
  auto given = [&](const char* name) { return configurationModel::findArgument(name, options) >= 0; };
  // With a report option the step installs nothing and finishes with code 0.
  if (given("-r") || given("--report")) {
    postUIMessage(kTarget, UIMessage::kFinished, "", 0);
    return 0;
  }
  xmlReport = given("-x") || given("--xml");
  // A SIGTERM while updates install ends the step in order (see interruptionHandled).
  NORXZPK20::TTerminationScope termination;

  // The child programs are expected in the current directory, which the caller sets to the program
  // directory.
  const std::string workingDir = TOSSpecific::GetCurrentDir();
  // The unzip program that ships in the program directory.
  childEnvironment = {{"FILE_MINIUNZIP_X64", workingDir + TOSSpecific::kFileSeparator + "miniunz"},
                      {"FILE_FENLOCK_1X_X64", workingDir + TOSSpecific::kFileSeparator + "FenlockX64Cmd.exe"},
                      {"FILE_FENLOCK_2X_X64", workingDir + TOSSpecific::kFileSeparator + "FenlockX64Cmd.exe"}};

  // The probe runs before the selection is checked, so it runs even when nothing is selected.
  runMachineTypeProbe();

  // Per-run state is cleared here, so nothing from an earlier Start on this object carries over
  // into the copies, results or XML.
  problemsReported = false;
  resultFileFailed = false;
  selected.clear();
  if (SystemInfo* info = config->getSystemInfo()) selected = info->selected;
  statuses.assign(selected.size(), UpdateStatus{});
  resultWriter.reset();
  results.clear();

  // An empty selection posts a finished message with code 0, but Start itself returns 1.
  if (selected.empty()) {
    config->log(2, "UpdateController::RunUpdate() No Updates were selected for install");
    // A result file of an earlier run must not pass for this run's.
    if (xmlReport) TOSSpecific::DeleteFile(config->getLogDir() + "up_result.xml");
    postUIMessage(kTarget, UIMessage::kPrint, "No updates were selected for install.");
    postUIMessage(kTarget, UIMessage::kFinished, "", 0);
    return 1;
  }

  postUIMessage(kTarget, UIMessage::kPrint, "Copying update files to temporary directory...\n");
  const int count = static_cast<int>(selected.size());
  // Only the presence of the variable counts, even when its value is empty. In this mode each
  // payload is copied, run and deleted before the next, so at most one copy is in the working
  // directory at a time.
  if (TOSSpecific::GetEnv("QLPKI_REDUCE_COPY").has_value()) {
    if (xmlReport) formatUpdateResult(-1, PayloadResult{}, false);
    config->log(3, "Environment variable QLPKI_REDUCE_COPY is set.Copying and running the updates one by one");
    // The signal is checked before each update, so an update that has already started runs to its
    // end and the later ones do not start.
    for (int i = 0; i < count && NORXZPK20::TerminationSignal() == 0; ++i) {
      CopyUpdate(i);
      runGuarded(i);
      deleteCopiedUpdate(i);
    }
  } else {
    for (int i = 0; i < count && NORXZPK20::TerminationSignal() == 0; ++i) CopyUpdate(i);
    // In the default mode the XML opening is written after all copies and before the first run; in
    // the one-by-one mode it comes before the first copy.
    if (xmlReport) formatUpdateResult(-1, PayloadResult{}, false);
    for (int i = 0; i < count && NORXZPK20::TerminationSignal() == 0; ++i) runGuarded(i);
  }
  if (interruptionHandled()) updateProblems = true;

  if (xmlReport) finishUpdateXml();
  if (updateProblems) {
    postUIMessage(kTarget, UIMessage::kSetExitCode,
                  "\nThere were problems running some updates.  See " + config->getLogFilename() +
                      " for details.\n",
                  0);
    problemsReported = true;
  }
  postUIMessage(kTarget, UIMessage::kPrint, "Finished applying selected updates\n");
  reportResults();
  // File-write failure takes precedence over failed updates, which take precedence over success.
  // With -x, a failed update and an unwritable result file end with kFileNotWritten, not
  // kUpdatesFailed.
  if (xmlReport && resultFileFailed) {
    // Whoever reads the result file finds none, or an old state: never 0.
    // "Unable to write file." says what went wrong.
    postUIMessage(kTarget, UIMessage::kFinishedWithErrors, "", ReturnCode::kFileNotWritten);
  } else if (problemsReported) {
    postUIMessage(kTarget, UIMessage::kFinishedWithErrors, "", ReturnCode::kUpdatesFailed);
  } else {
    postUIMessage(kTarget, UIMessage::kFinished,
                  updateWarnings ? "One or more updates did not succeed. Please verify all required hardware is "
                                   "present and that all pre-requisites are met."
                                 : "",
                  0);
  }
  return 0;
}

// One update's failure, whatever its kind, is that update's result; the
// updates after it still run.
void UpdateController::runGuarded(int i) {
  // `before` lets a partial result be dropped: if RunUpdate had pushed a result for update i and
  // then thrown, results goes back to its earlier size and gets exactly one failed entry. For
  // example, 3 becomes 4, so results[i] still belongs to selected[i].
  const size_t before = results.size();
  try {
    RunUpdate(i);
    return;
  } catch (const std::exception& e) {
    config->log(0, "UpdateController::RunUpdate() " + selected[i]->getProperty("Name") +
                       " could not be run: " + e.what());
  }
  updateProblems = true;
  PayloadResult failed{-1, "The update could not be run."};
  results.resize(before);
  results.push_back(failed);
  postUIMessage(kTarget, UIMessage::kPrint, " Error code=-1\n");
  if (xmlReport) formatUpdateResult(i, failed, false);
}

void UpdateController::runMachineTypeProbe() {
  // The arguments are the pack directory, the log directory and the systems list path relative to
  // the pack. Only a failure to start is logged; the exit code is not used.
  const std::vector<std::string> args{config->getQLPKDirectory(), config->getLogDir(), SystemsListRelativePath()};
  UpdateProcessResult probe = RunUpdateProcess("Morvex.exe", args, childEnvironment);
  if (!probe.started) config->log(4, "UpdateController::runMachineTypeProbe() Morvex.exe: " + probe.output);
}

void UpdateController::CopyUpdate(int i) {
  const Association& update = *selected[i];
  config->log(2, update.getProperty("Name") + " has been selected for update using QLPKI");
  // A refused name is only logged and does not mark a problem here; a missing source file does
  // mark one.
  if (!update.hasProperty("Payload")) return;
  const std::string payload = update.getProperty("Payload");
  if (!isSafePayloadName(payload)) {
    // Reported as "no payload" when the update runs.
    config->log(1, "UpdateController::CopyUpdate() The payload name \"" + payload +
                       "\" does not name a file of the update pack; nothing is copied.");
    return;
  }
  const std::string source = config->getQLPKDirectory() + payload;
  if (!TOSSpecific::FileExists(source)) {
    config->log(2, "UpdateController::RunUpdate() Failed to copy update files to temporary directory... (No File) " +
                       source);
    postUIMessage(kTarget, UIMessage::kPrint, "\nFailed to copy (No File): " + payload);
    updateProblems = true;
    return;
  }
  try {
    // A pack that is the working directory itself is copied already.
    // A working copy, run at once: complete for the run, not synced to disk.
    // Only a regular file, never through a link (one to a secret would be
    // copied, readable by all, into the program directory).
    TOSSpecific::CopyFile(source, "." + TOSSpecific::kFileSeparator + payload, 0755, false, false);
  } catch (const TZPKException& e) {
    config->log(0, "UpdateController::RunUpdate() Failed to copy update files to temporary directory... (Command Error) " +
                       source);
    config->log(0, "UpdateController::CopyUpdate() Failed to copy files. The return code is 1, and the output is ");
    config->log(0, std::string("UpdateController::CopyUpdate() Failed to copy files. And the error message is ") +
                       e.what());
    postUIMessage(kTarget, UIMessage::kPrint, "\nFailed to copy: (Command Error)" + payload);
    updateProblems = true;
  }
}

bool UpdateController::interruptionHandled() {
  const int signal = NORXZPK20::TerminationSignal();
  // 0 means no signal arrived, so nothing is cleaned up.
  if (signal == 0) return false;
  removeWorkingFiles();
  // The count is of results, so 3 updates run out of 10 selected gives "after 3 of 10".
  const std::string text = "The update step was interrupted by signal " + std::to_string(signal) + " after " +
                           std::to_string(results.size()) + " of " + std::to_string(selected.size()) +
                           " updates; the updates after it did not start.";
  config->log(0, "UpdateController::Start() " + text);
  postUIMessage(kTarget, UIMessage::kPrint, "\n" + text + "\n");
  return true;
}

void UpdateController::removeWorkingFiles() {
  // Every selected update is tried, including ones never copied; deleteCopiedUpdate skips those
  // whose copy is absent.
  for (size_t i = 0; i < selected.size(); ++i) deleteCopiedUpdate(static_cast<int>(i));
  // Left when the multi-command script was ended before its own clean-up.
  try {
    TOSSpecific::RemoveTree(TOSSpecific::GetCurrentDir() + TOSSpecific::kFileSeparator + "tmppkg");
  } catch (const TZPKException& e) {
    config->log(1, std::string("UpdateController::Start() cannot remove tmppkg: ") + e.what());
  }
}

void UpdateController::deleteCopiedUpdate(int i) {
  const Association& update = *selected[i];
  const std::string payload = update.getProperty("Payload");
  if (!update.hasProperty("Payload") || !isSafePayloadName(payload)) return;
  const std::string copy = TOSSpecific::GetCurrentDir() + TOSSpecific::kFileSeparator + payload;
  if (!TOSSpecific::FileExists(copy)) return;
  // When the pack is the working directory, the "copy" is the pack's own file.
  TFileInfo copyInfo, packInfo;
  // If either stat fails, the file is treated as a separate copy and deleted.
  if (NORXZPK20::GetOSEnv()->Stat(copy, true, copyInfo) == 0 &&
      NORXZPK20::GetOSEnv()->Stat(config->getQLPKDirectory() + payload, true, packInfo) == 0 &&
      copyInfo.IsSameFile(packInfo)) {
    return;
  }
  // A failed delete is only logged and does not make the step fail.
  if (!TOSSpecific::DeleteFile(copy)) {
    config->log(2, "UpdateController::RunUpdate() Failed to delete update file from temp directory.");
  }
}

std::string UpdateController::statusTextFor(int code, const std::string& name) const {
  // Codes 171 and 172 have their own second line; any other non-zero code gets the general text,
  // plus the Broadcom notice under --tui when the name contains "Broadcom".
  if (code == 0) return "Successfully Installed";
  if (code == 171) return "Install did not succeed\nUpdate not applicable to this system configuration";
  if (code == 172) return "Install did not succeed\nPre-reqs were not met";
  std::string text = "Install did not succeed";
  if (config->isOptionGiven("--tui") && name.find("Broadcom") != std::string::npos) text += kNoticeBroadcom;
  return text;
}

void UpdateController::reportResults() {
  std::unique_ptr<Data> created = createData(Data::kStatus);
  auto* status = static_cast<StatusData*>(created.get());
  // The table stops at the shorter of results and selected, so after an interruption only the
  // updates that ran are listed.
  for (size_t i = 0; i < results.size() && i < selected.size(); ++i) {
    const Association& update = *selected[i];
    const int code = results[i].returnCode;
    const std::string name = update.getProperty("Name");
    const std::string version = update.getProperty("QLPKVersion");
    const std::string build = update.getProperty("QLPKBuildID");
    std::string summary;
    if (code == 0) {
      summary = "Successfully Installed";
    } else if (code == 171) {
      summary = "***Install did not succeed***:\n\t\t\tUpdate not applicable to this system configuration";
    } else if (code == 172) {
      summary = "***Install did not succeed***:\n\t\t\tPre-reqs were not met";
    } else {
      summary = "***Install did not succeed***";
      if (config->isOptionGiven("--tui") && name.find("Broadcom") != std::string::npos) summary += kNoticeBroadcom;
    }
    MenuLine line{{"Name", name},
                  {"New Version", !build.empty() && build.find("Undetected") == std::string::npos
                                      ? "\t" + version + " (" + build + ")"
                                      : "\t" + version},
                  {"Reboot", "\t" + update.getProperty("Reboot")},
                  {"Status", "\t" + summary}};
    status->addItem(MenuItem{line});

    config->log(2, name + " completed with return code: " + std::to_string(code), 2);
    // Failures are logged at level 0 with the update's output, and successes at level 2.
    if (code != 0) {
      config->log(0,
                  name + "\n\tVersion" + version + "\n\tfailed with the return code: " + std::to_string(code) +
                      "\n\tMessage: " + summary + "\nStatus message(if any): " + results[i].output,
                  2);
    } else {
      config->log(2, name + "\tVersion" + version + "\tcompleted successfully", 2);
    }
  }
  // The status table is posted once, after every row has been added.
  postData(kTarget, std::move(created));
}
