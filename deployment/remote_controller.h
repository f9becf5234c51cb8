#pragma once
// Controller 7: runs a compare or update command on a remote system. It
// connects through the remote library, learns the remote machine type, OS
// and architecture, finds the update files that machine needs with a query
// of its own, copies them with the enablement package and the installer
// build, runs the installer there unattended and ends with its exit code.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"
#include "platform/remoteql/remote_interface.h"

class RemoteController : public QLXController {
 public:
  // Bits of `given`.
  static constexpr int kAddressKnown = 0x100;
  static constexpr int kUserKnown = 0x10;
  static constexpr int kPasswordKnown = 0x1;

  RemoteController();
  ~RemoteController() override;

  // The remote step; the remote program's exit code, a return code, or 0
  // when the menu was posted.
  int Start() override;
  // The answered "remote-menu".
  void onInput(Menu* menu) override;
  static ControllerOptionList getCommandOptions();
  // The steps of a remote compare or update: the remote run alone.
  static ControllerStepList remoteCommandSteps();

  // false when the menu was posted (or the step ended on a bad value).
  bool getParameters();
  void showRemoteMenu();
  int connect();
  int getRemoteSystemInfo();
  int runRemote();
  static std::string getCurrentUserName();
  static int mapRemoteError(ReHKB::ERQLError error);

  // ---- the remote file list and command line
  int buildRemoteCommand();
  int prepareFiles();
  int collectUpdateFiles();
  void addGkpFiles();
  int addInstallerFile();
  std::string getLocalDirectory();
  std::string getWorkingDir();
  std::string relocateRelativePath(const std::string& path);

  const std::string& getCommand() const { return command; }
  const std::vector<std::string>& getFiles() const { return files; }

 private:
  void log(int level, const std::string& text) const;
  // Ends the step after a failure found before anything was contacted.
  int finish(int code);

  std::string address;
  std::string user;
  std::string password;
  std::string remoteDir;
  std::string command;
  std::vector<std::string> files;
  std::string remoteMachineType;
  std::uint16_t remoteOs = 0;
  std::uint16_t remoteArch = 0;
  ReHKB::RemoteInterface* remote = nullptr;
  int given = 0;

  std::string wireCommand;                // what the remote shell receives
  int parameterError = 0;                 // a return code found while reading the options
};
