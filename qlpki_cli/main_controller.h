#pragma once
// Controller 9: the whole start-up of qlpki_cli in a fixed order, then the
// message pump that runs every command step on the main thread until the
// console thread's exit reply ends the run.

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/cli_thread.h"
#include "framework/command_steps.h"
#include "framework/configuration_model.h"
#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"
#include "platform/zpkos/exclusive_lock.h"

class InventoryController;

class MainController : public QLXController {
 public:
  static constexpr const char* kVersion = "4.00.51";

  MainController(int argc, const char* const* argv);
  // Stops and joins the console thread before anything it uses goes away.
  ~MainController() override;

  int Start() override { return runLoop(); }
  // Start-up and message pump; the run's exit code.
  int runLoop();

  configurationModel* getConfiguration() const { return config; }
  // Whether the run talks to remote machines, whose sessions its teardown closes.
  bool holdsRemoteSessions() const { return config->isRemoteOptionGiven(); }

  // The command words and options every run accepts.
  static ControllerOptionList getTopLevelOptions();
  // The step lists of the command controllers.
  static CommandStepLists commandStepLists();
  // Name of the first file of `dir` holding "orx_utl_gkp" and ".xml", cut at
  // the first ".xml"; "" when there is none.
  static std::string findGKPPackageName(const std::string& dir);
  static std::string getQvbVersionText();
  // Creates every missing directory along `path`.
  // Creates every missing directory of `path`; throws TZPKException when one cannot be made.
  static void createDirectoryPath(const std::string& path);
  // Prints the licence file of the working directory; -1 when it is missing.
  static int printLicense();

 protected:
  // Fills the registry; runLoop calls it once. A derived run may add to it.
  virtual void registerControllers();

 private:
  void startUI();
  void InitializeLogging(const std::string& logDir);
  bool gatherMachineInfo();
  // Update, acquire and remote runs change the program directory: one at a
  // time. False (said and logged) when another run holds it.
  bool lockProgramDirectory();
  std::string chooseLogDir() const;
  std::string buildBanner() const;
  void writeNodeCountFile() const;
  void post(int kind, const std::string& text, int code);
  int pump();
  // Ends the run with `code` once the console thread has finished.
  int finishRun(int code);
  // Asks the console thread to end and joins it, waiting at most `limit`;
  // false when it did not end in time.
  bool stopConsoleThread(std::chrono::milliseconds limit);
  [[noreturn]] void endWithoutConsole(int code);

  std::unique_ptr<configurationModel> ownedConfig;
  std::unique_ptr<NORXZPK20::TExclusiveLock> programLock;  // held to the end of the run
  // The console object keeps every menu and display object posted in the
  // run; the destructor stops its thread first, then the controllers go
  // (they hold pointers into those objects), then the console with them.
  std::unique_ptr<CLIThread> console;
  std::thread consoleThread;
  std::map<int, QLXController*> registry;
  std::vector<std::unique_ptr<QLXController>> ownedControllers;
  InventoryController* inventory = nullptr;
  std::string lastError;
  bool showUsage = false;
  bool showVersion = false;
  bool quitAfterDisplay = false;
  bool chassisMode = false;

  friend struct MainControllerTestAccess;
};
