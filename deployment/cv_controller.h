#pragma once
// Controller 8: firmware of a blade chassis's management module (MM) and
// I/O modules (chassis command): scan, MM update, I/O-module update through
// the chassis library, and the conversion of a response file into a script
// of chassis commands.

#include <memory>
#include <string>
#include <vector>

#include "deployment/cv_response_file.h"
#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class CVInterface;

class CVController : public QLXController {
 public:
  CVController();
  ~CVController() override;

  // The chassis step; runs again after each answered credentials menu.
  // Returns the library status or the parameter error (0 on success).
  int Start() override;
  // Takes the answers of the credentials menu and restarts the step.
  void onInput(Menu* menu) override;

  static ControllerOptionList getCommandOptions();
  // The steps of the chassis command: the chassis step alone.
  static ControllerStepList chassisCommandSteps();

  bool isVerbose() const { return verbose; }

  // Reads the options into the fields; 0 when a mode can run, 1 otherwise
  // (with its message, or with the credentials menu posted).
  int getParameters();
  // MM credentials and files; false when a secure password cannot be decoded.
  bool getMmParameter();
  // I/O-module credentials, files and bay; false as getMmParameter.
  bool getSwitchParameter();
  void showChassisMenu();

  // Converts a response file into a script: 0, or 100 unreadable file, 101
  // no response file name, 102 script not written.
  int convertResponseFile(const std::string& responsePath, const std::string& scriptPath);
  bool readResponseFile(const std::string& path);
  int writeScriptFile(const std::string& scriptPath);
  static std::string getScriptProgramName(const std::string& programPath);
  std::string buildMmArguments(bool withFiles) const;
  std::string buildIoUserArguments(int bay) const;
  std::string buildIoFileArguments(int bay, const std::string& scheme) const;
  const ResponseSettings& getResponseSettings() const { return response; }

  // A path made absolute against ORX_PORTABLE_EXEC_DIR, else the program's
  // directory ("" counts as ".").
  std::string getUpdateFixPath(const std::string& path) const;
  std::string relocateRelativePath(const std::string& path) const;

  int getGivenFlags() const { return givenFlags; }
  int getIoBay() const { return ioBay; }
  std::string getMmFile() const { return mmFile; }
  std::string getIoFile() const { return ioFile; }
  std::string getMmAddress() const { return mmAddress; }
  std::string getMmPassword() const { return mmPassword; }
  std::string getIoPassword() const { return ioPassword; }
  std::vector<std::string> getSwitchOptions() const { return switchOptions; }

 private:
  int inventory();
  int updateMM();
  int updateSwitch();
  void prepareIoFiles();
  bool checkShellEnvironment(std::string& path) const;
  // The local directory of --local or -l with a trailing separator; "" when none.
  std::string localDirectory() const;
  // Reads a password option pair; false when the secure text is unusable.
  bool readPassword(const std::string& plainOption, const std::string& secureOption, std::string& password);
  // Ends the step: finished (rc 0) or finished with the mapped code.
  int finish(int rc);

  std::unique_ptr<CVInterface> chassis;  // only while Start runs a library operation
  int givenFlags = 0;
  bool modeMm = false, modeIo = false, modeScan = false, modeConvert = false;
  bool mmAll = false, mmForce = false, ioAll = false, verbose = false;
  bool menuNotShown = true;
  bool menuPosted = false;  // the menu was posted by the current getParameters
  std::string mmAddress, mmUser, mmPassword, scriptFile, responseFile, mmFile, mmFile2;
  int ioBay = -1;
  std::string ioUser, ioPassword, ioFile, ioFile2;
  std::vector<std::string> switchOptions;
  ResponseSettings response;
};

// The program's return code for a chassis status (the library's or the
// conversion's). Statuses not in the table stay as they are, except those
// outside 1..255, which an exit code cannot carry: they give 1.
int mapChassisError(int status);
