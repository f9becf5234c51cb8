#pragma once
// Controller 4: installs the selected updates on the local system. Each
// update's payload is copied from the update pack into the working directory
// (the program directory), run through its package installer or as a plain
// process, reported on the console and, with -x/--xml, in up_result.xml.

#include <memory>
#include <string>
#include <vector>

#include "deployment/update_process.h"
#include "framework/display_data.h"
#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class Association;
class UpdateResultWriter;

// The progress of one selected update, as up_result.xml shows it.
struct UpdateStatus {
  std::string returnCodeText;           // decimal return code once finished
  std::string statusText = "Not Started";
};

struct PayloadResult {
  int returnCode = 0;
  std::string output;  // what the run wrote, or why it did not run
  bool interrupted = false;  // the run was asked to end (SIGTERM) while it ran
};

// What a package installer did with a payload: `ran` false means the
// package was not installed the managed way (`returnCode` then says why:
// -1 type unknown, 4 extraction failed, -2 not supported) and the payload
// runs as a plain process; `ran` true gives the installer's exit code.
struct ManagedInstallResult {
  bool ran = false;
  int returnCode = -1;
};

class UpdateController : public QLXController {
 public:
  UpdateController();
  ~UpdateController() override;

  // The update step: 1 when nothing was selected, else 0.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of the update command: inventory, query, comparison, update.
  static ControllerStepList updateCommandSteps();

  // Starts Morvex.exe on the update pack and waits for it; its result does not count.
  void runMachineTypeProbe();
  // Copies update i's payload from the update pack into the working directory.
  void CopyUpdate(int i);
  // Removes the working-directory copy of update i's payload (never the pack's own file).
  void deleteCopiedUpdate(int i);
  // Posts the status table of every finished update and logs each result.
  void reportResults();

  // Runs update i and appends its result.
  void RunUpdate(int i);
  // Runs one command line: through a package installer, else as a plain process.
  PayloadResult RunPayload(const std::string& commandLine);
  // Writes runmulti.sh for a multi-command line and returns its name; ""
  // when no sub-command is left to run (`reason` then says why).
  std::string GenerateShellScript(const std::string& payload, const std::string& commandLine,
                                  std::string& reason);
  ManagedInstallResult runManagedInstall(const std::string& program, const std::vector<std::string>& params,
                                         std::string& output);
  // 2 Brellic, 1 NKW, -1 unknown.
  int getPackageType(const std::string& path);
  ManagedInstallResult installNkwPackage(const std::string& program, const std::vector<std::string>& params,
                                         std::string& output);
  ManagedInstallResult installBrellicPackage(const std::string& program,
                                             const std::vector<std::string>& params, std::string& output);

  // Updates entry i's status (index -1: none) for up_result.xml.
  void formatUpdateResult(int i, const PayloadResult& result, bool running);
  // Writes up_result.xml's last state at the end of the step: false when it
  // could not be written (the failure is logged).
  bool finishUpdateXml();

  const std::vector<UpdateStatus>& getStatuses() const { return statuses; }
  const std::vector<PayloadResult>& getResults() const { return results; }
  bool hadProblems() const { return updateProblems; }
  bool hadWarnings() const { return updateWarnings; }

  // A payload name that stays inside its directory: not empty, no separator, not "." or "..".
  static bool isSafePayloadName(const std::string& name);
  // The status text of a finished run (up_result.xml and the log).
  std::string statusTextFor(int code, const std::string& name) const;

 private:
  // The payload file in the update pack; "" when the record names none (or an unsafe one).
  std::string packPayloadPath(const Association& update) const;
  bool forceRequested(const std::string& shortOption, const std::string& longOption,
                      const std::string& pkgName) const;
  std::string packageXmlFragment(size_t i) const;
  void startUpdateXml();
  // Tells the user once when a write of up_result.xml failed (resultFileFailed).
  void noteResultFileFailure();
  PayloadResult runPlain(const std::string& program, const std::vector<std::string>& params);
  void runGuarded(int i);

  std::vector<Association*> selected;
  std::vector<UpdateStatus> statuses;
  std::vector<PayloadResult> results;
  std::unique_ptr<UpdateResultWriter> resultWriter;  // with -x, from the first state on
  bool problemsReported = false;
  bool xmlReport = false;
  bool resultFileFailed = false;  // a write of up_result.xml failed in this step
  // After a request to end the run: no further update starts, the working
  // files go, the log and the result file say so.
  bool interruptionHandled();
  void removeWorkingFiles();
  // Set by CopyUpdate and RunUpdate, read at the end of the step.
  bool updateProblems = false;
  bool updateWarnings = false;
  ChildEnvironment childEnvironment;  // the update variables every started program gets
};
