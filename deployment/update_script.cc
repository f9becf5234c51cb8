// runmulti.sh: a multi-command line runs as a script on a copy of the
// payload in ./tmppkg.

#include "deployment/multi_command_script.h"
#include "deployment/update_controller.h"
#include "framework/configuration_model.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

// Returns the name of the written script, or an empty string with reason set. Files written before
// a failure are left in place.
std::string UpdateController::GenerateShellScript(const std::string& payload, const std::string& commandLine,
                                                  std::string& reason) {
  // An empty build result is taken to mean the command line names nothing but the payload, and
  // then nothing is written.
  const std::string script = BuildMultiCommandScript(payload, commandLine);
  if (script.empty()) {
    reason = "The command line \"" + commandLine + "\" holds no command to run besides the payload name.";
    config->log(1, "UpdateController::GenerateShellScript() " + reason + " runmulti.sh is not written.");
    return "";
  }
  const std::string sep = TOSSpecific::kFileSeparator;
  try {
    // The directory has to exist before the payload is copied into it. The copy and the script
    // both get mode 0755 so they can be executed.
    TOSSpecific::CreateDirectories("." + sep + "tmppkg");
    TOSSpecific::CopyFile("." + sep + payload, "." + sep + "tmppkg" + sep + payload, 0755);
    TOSSpecific::WriteFileAtomic("runmulti.sh", script, 0755);
  } catch (const TZPKException& e) {
    reason = std::string("runmulti.sh could not be prepared: ") + e.what();
    config->log(1, "UpdateController::GenerateShellScript() " + reason);
    return "";
  }
  // At level 4 the script is read back from disk and logged, so the log shows exactly what was
  // written.
  config->log(4, "UpdateController::GenerateShellScript() content of runmulti.sh:\n" +
                     TOSSpecific::CaptureFileLoader("runmulti.sh", false));
  return "runmulti.sh";
}
