/*
 * Runs the installer's start-up in a fixed order (administrator check, licence shortcut, log
 * directory and log file, program-directory lock, controller registry, console thread), then pumps
 * the console thread's replies on the main thread until an exit reply gives the exit code.
 * registerControllers fills a map from controller id to controller, and the pump routes each
 * reply's target through it, calling Start or onInput on the main thread. Messages reach the
 * console thread through post and postUIMessage, and replies come back through
 * waitNextOutgoingMessage. Teardown joins the console thread within a time limit; when it does not
 * end, the process leaves through std::_Exit, so nothing the thread still uses is freed under it.
 */
#include "qlpki_cli/main_controller.h"

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "comparison/comparison_controller.h"
#include "deployment/acquisition_controller.h"
#include "deployment/cv_controller.h"
#include "deployment/remote_controller.h"
#include "deployment/update_controller.h"
#include "framework/controller_ids.h"
#include "platform/tables/return_code.h"
#include "platform/tables/return_codes.h"
#include "inventory/inventory_controller.h"
#include "inventory/query_controller.h"
#include "platform/zpkcore/logger.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TLogger;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;
using NORXZPK20::TZPKException;

namespace {

// How long each wait for a reply lasts; a wait that runs out only sends the pump round again.
constexpr std::chrono::milliseconds kPumpWait{1000};
// In a help- or version-only run, the time the console gets to print before it is stopped.
constexpr std::chrono::milliseconds kHelpDisplayWait{3000};
// Limit for the console thread to finish once asked to stop; past it the process ends without
// joining.
constexpr std::chrono::milliseconds kLastOutputWait{20};
// Time given to output already queued before finishRun stops the console.
constexpr std::chrono::milliseconds kQueuedOutputWait{1000};

void writeLine(const std::string& text) { std::cout << text << std::endl; }

}  // namespace

// The base class's config pointer is aimed at the owned model, so every controller handed config
// in registerControllers shares this one configuration.
MainController::MainController(int argc, const char* const* argv)
    : ownedConfig(std::make_unique<configurationModel>(argc, argv)) {
  config = ownedConfig.get();
}

// Controllers and console are destroyed after this body; if the console thread is still running
// after 20 ms, the process ends with code 1 instead.
MainController::~MainController() {
  if (!stopConsoleThread(kLastOutputWait)) endWithoutConsole(1);
}

// Each word is paired with an empty second element, which the accepted-option lists use for an
// option that takes no value.
ControllerOptionList MainController::getTopLevelOptions() {
  ControllerOptionList list;
  for (const char* word : {"co", "compare", "up", "update", "ac", "acquire", "--latest", "-L", "-h", "-?",
                           "--help", "-V", "--version", "cv", "tarvisle", "--license"}) {
    list.emplace_back(word, "");
  }
  return list;
}

CommandStepLists MainController::commandStepLists() {
  return {AcquisitionController::acquireCommandSteps(), UpdateController::updateCommandSteps(),
          ComparisonController::compareCommandSteps(), RemoteController::remoteCommandSteps(),
          CVController::chassisCommandSteps()};
}

// The administrator check comes before logging, so its refusal goes to the console only as far as
// no log file exists yet. A licence run returns before any log directory, lock or console thread
// is made. Logging is set up before the lock, so a lock refusal is logged.
int MainController::runLoop() {
  if (!TOSSpecific::IsAdmin()) {
    writeLine("QLPKI must be run in  a super-user mode.");
    config->log(0, "MainController.cpp::runloop():QLPKI must be run in  a super-user mode.");
    return ReturnCode::kUnknownFailure;
  }
  if (config->isCommandGiven("--license") || config->isOptionGiven("--license")) {
    printLicense();
    return 0;
  }

  std::string logDir = chooseLogDir();
  config->setLogDir(logDir);
  InitializeLogging(logDir);
  if (!lockProgramDirectory()) return ReturnCode::kGenericFailure;

  // The package name is looked for in the working directory.
  std::string gkpName = findGKPPackageName(".");
  if (!gkpName.empty()) config->log(2, "The version of the GKP used is: " + gkpName);

  // registerControllers may set chassisMode and startUI sets the help and version flags, so both
  // must run after this reset and before the flags are read below. registerControllers runs first
  // because startUI builds the console from the configuration it has processed and hands the
  // console to every registered controller.
  showUsage = showVersion = quitAfterDisplay = chassisMode = false;
  registerControllers();
  writeLine("Initializing,Please wait...");
  startUI();

  bool argumentErrors = false;
  bool packError = false;
  // Any argument error turns the run into a help display: with showUsage set, the help text is
  // posted and the banner is not.
  if (!config->getErrors(showUsage || showVersion).empty()) {
    lastError = "MainController::runLoop():  cfgmodel ArgumentErrors() exists.  " + config->getErrors(false);
    config->log(0, lastError);
    argumentErrors = true;
    showUsage = true;
  }

  // A run with no command and no option prepares nothing here: no help text, no machine
  // information and no pack paths. A chassis run skips the machine and pack preparation.
  bool anyArgument = !config->getCommands().empty() || !config->getOptions().empty();
  if (anyArgument) {
    if (showUsage) {
      config->loadContextHelp();
      post(UIMessage::kPrint, config->printHelp(), 0);
    } else if (!chassisMode) {
      if (!gatherMachineInfo()) {
        writeLine("Unable to gather Machine Type");
        config->log(0, "MainController.cpp::runloop(): Unable to gather Machine Type");
      }
      config->processQLPKPathsIfNeeded();
      std::string packErrorText = config->getQLPKError();
      // A pack error only counts when the arguments are fine and no help is shown, so at most one
      // of the two error endings below is posted.
      if (!showUsage && !argumentErrors && !packErrorText.empty()) {
        packError = true;
        lastError = "MainController::runLoop():  cfgmodel->QLPKErrors() exists.  " + packErrorText;
        config->log(0, lastError);
      }
    }
  }

  // In chassis mode the banner stays empty and is not logged, but it is still posted when no help
  // is shown.
  std::string banner;
  if (!chassisMode) {
    banner = buildBanner();
    config->log(2, banner);
  }
  writeNodeCountFile();

  config->log(4, "MainController::runLoop() : bannermenumode=false");
  if (!showUsage) post(UIMessage::kPrint, banner, 0);
  // Each error ending carries its return code in the message, so the console can end the run with
  // it once the steps are released.
  if (packError && !showUsage) {
    post(UIMessage::kFinishedWithErrors, "", ReturnCode::kNoPackFile);
  } else if (argumentErrors) {
    post(UIMessage::kPrint, "Command Line Errors: " + config->getErrors(false) + "\n", 0);
    post(UIMessage::kFinishedWithErrors, "", ReturnCode::kInvalidCommandLine);
  }

  // Help- or version-only run: no step is started; the pump never runs and the run ends here with
  // 0.
  if (quitAfterDisplay) {
    post(UIMessage::kFinished, "", 0);
    console->waitUntilIdle(kHelpDisplayWait);
    if (!stopConsoleThread(kLastOutputWait)) endWithoutConsole(0);
    return 0;
  }
  // Every start-up message is queued: from now on the console may start steps.
  console->releaseSteps();
  return pump();
}

// The only way out of this loop is an exit reply. A step's Start runs on this thread and blocks
// the pump until it returns. A registry entry that holds null (a command controller not created,
// or the chassis slot in a non-chassis run) is treated like a missing one. For example, a start
// reply for step 5, which registerControllers never registers, makes the pump post a
// finished-with-errors message; the console then sends the exit reply that ends the run.
int MainController::pump() {
  while (true) {
    std::unique_ptr<UIReply> reply = console->waitNextOutgoingMessage(kPumpWait);
    // A null reply means the one-second wait ran out with nothing to do.
    if (!reply) continue;
    auto entry = registry.find(reply->getTarget());
    QLXController* controller = entry == registry.end() ? nullptr : entry->second;
    if (controller == nullptr) {
      // A step that no controller serves would never finish: end the run.
      if (reply->getKind() == UIReply::kStart) {
        std::string id = std::to_string(reply->getTarget());
        config->log(0, "MainController::runLoop(): no controller serves step " + id + ".");
        postUIMessage(reply->getTarget(), UIMessage::kFinishedWithErrors,
                      "\nNo controller serves step " + id + " in this program.\n", ReturnCode::kGenericFailure);
      }
      continue;
    }
    switch (reply->getKind()) {
      case UIReply::kStart: controller->Start(); break;
      // An answered reply carries the user's input to the controller that asked for it.
      case UIReply::kAnswered: controller->onInput(reply->getArg()); break;
      case UIReply::kExit: return finishRun(reply->getReturnCode());
      default: break;
    }
  }
}

int MainController::finishRun(int code) {
  // What was posted before the exit reply (the banner of a run whose
  // preparation failed) is shown first, unless the console is stuck.
  console->waitUntilIdle(kQueuedOutputWait);
  // The thread is joined before the outcome is logged; the code still comes from the exit reply.
  bool joined = stopConsoleThread(kLastOutputWait);
  if (code != 0) {
    config->log(2, "MainController::runLoop(): QLPKI exited with the return code: " + std::to_string(code) +
                       "\nStatus message: " + getReturnCodeText(code));
  } else {
    config->log(2, "MainController::runLoop(): QLPKI successfully exited with a return code: 0");
  }
  if (!joined) endWithoutConsole(code);
  return code;
}

// std::_Exit runs no destructors, atexit handlers or stream flushing, so the core logger and
// std::cout are flushed by hand first.
void MainController::endWithoutConsole(int code) {
  // The console thread is stuck (in a console read): end the process now
  // rather than free what it still uses.
  config->log(1, "MainController::runLoop(): the console thread did not end; the process ends without it.");
  TRootObject::GetCoreLogger()->Flush();
  std::cout.flush();
  std::_Exit(code);
}

// A thread never started (a run that ended before startUI) or already joined is not joinable, so a
// second call, including the one in the destructor, returns true at once. join is only reached
// after the thread reported finishing, so it cannot block past the limit.
bool MainController::stopConsoleThread(std::chrono::milliseconds limit) {
  if (!consoleThread.joinable()) return true;
  console->requestStop();
  if (!console->waitUntilFinished(limit)) return false;
  consoleThread.join();
  return true;
}

// Messages of the main controller itself are addressed to its own id.
void MainController::post(int kind, const std::string& text, int code) {
  postUIMessage(ControllerId::kMain, kind, text, code);
}

// Compare and other runs that leave the program directory alone take no lock. A null result from
// TryAcquire means no lock: busy says another holder has it, otherwise error holds the reason. A
// lock that is taken stays in programLock until this object is destroyed.
bool MainController::lockProgramDirectory() {
  const bool changesProgramDirectory = config->isCommandGiven("update") || config->isCommandGiven("up") ||
                                       config->isCommandGiven("acquire") || config->isCommandGiven("ac") ||
                                       config->isRemoteOptionGiven();
  if (!changesProgramDirectory) return true;
  const std::string path = TOSSpecific::GetProgramDir() + TOSSpecific::kFileSeparator + "qlpki_cli.lock";
  bool busy = false;
  std::string error;
  programLock = NORXZPK20::TExclusiveLock::TryAcquire(path, busy, error);
  if (programLock) return true;
  const std::string text =
      busy ? "Another update, acquire or remote run of QLPKI is using " + TOSSpecific::GetProgramDir() +
                 ". Try again when it has finished."
           : "Cannot lock " + TOSSpecific::GetProgramDir() + " for this run: " + error;
  writeLine(text);
  config->log(0, "MainController::runLoop(): " + text);
  return false;
}

// QLPKI_LOGDIR wins and gets a trailing separator when it lacks one, e.g. "/var/q" becomes
// "/var/q/" with "/" as the separator. Otherwise the directory is ORX_Support under SYSTEMDRIVE.
std::string MainController::chooseLogDir() const {
  std::string dir = configurationModel::getEnvironmentVariable("QLPKI_LOGDIR");
  if (!dir.empty()) {
    if (dir.back() != TOSSpecific::kFileSeparator.back()) dir += TOSSpecific::kFileSeparator;
    return dir;
  }
  return configurationModel::getEnvironmentVariable("SYSTEMDRIVE") + TOSSpecific::kFileSeparator +
         "ORX_Support" + TOSSpecific::kFileSeparator;
}

// ZPK_LOGLEVEL values above 4 become 1, so 4 is the highest level it can set ("7" gives 1). atoi
// turns a non-numeric value into 0.
void MainController::InitializeLogging(const std::string& logDir) {
  TLogger::Initialize();
  if (auto level = TOSSpecific::GetEnv("ZPK_LOGLEVEL")) {
    int value = std::atoi(level->c_str());
    TRootObject::GetCoreLogger()->SetLevel(value > 4 ? 1 : value);
  }

  // When DirExists throws, the directory counts as missing and creating it is tried. A creation
  // failure is kept in reason for the message below.
  bool exists = false;
  try {
    exists = TOSSpecific::DirExists(logDir);
  } catch (const TZPKException& e) {
    config->log(0, std::string("MainController::InitializeLogging():  DirExists returning exception code, Reason") +
                       e.what() + ".\n");
  }
  std::string reason;
  if (!exists) {
    try {
      createDirectoryPath(logDir);
    } catch (const TZPKException& e) {
      reason = e.what();
      config->log(0, std::string("MainController::InitializeLogging():  Couldn't create log directory, Reason ") +
                         e.what() + ".\n");
    }
  }

  // ORX_QLPKI_GUI_T, when set, names the log file in place of the local time; the log test sets it
  // to "run1" and "run2" to find each run's file.
  std::string stamp = configurationModel::getEnvironmentVariable("ORX_QLPKI_GUI_T");
  if (!TOSSpecific::GetEnv("ORX_QLPKI_GUI_T")) stamp = TOSSpecific::GetLocalTime().ToString();
  // The stamp comes from the environment: it must not lead the log file out
  // of the log directory, so only file-name characters are kept.
  for (char& c : stamp) {
    // For example, a stamp of "../x" becomes ".._x": the dots stay, the separator does not.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+') c = '_';
  }
  std::string name = "QLPKI_" + TOSSpecific::GetMachineName() + "_" + TOSSpecific::GetMachineType() + "_" +
                     stamp + ".log";
  config->setLogFilename(logDir + name);
  // An empty name after setting it means the log file could not be opened.
  if (config->getLogFilename().empty()) {
    // Said once here, before the console thread starts: without it the run
    // would go on silently with no log and no result file.
    writeLine("Cannot create the log file " + logDir + name + (reason.empty() ? "" : ": " + reason) +
              ". The run goes on without a log file.");
  }

  // The log copy of the command line hides password values.
  config->log(2, config->getCommandLineForLog());
  config->log(2, getQvbVersionText());
}

// Each prefix ending at a separator is checked and made in turn, e.g. "/tmp/a/b" visits "/",
// "/tmp/", "/tmp/a/" and "/tmp/a/b". With a trailing separator the last prefix is the whole path.
// An empty path creates nothing.
void MainController::createDirectoryPath(const std::string& path) {
  const std::string& separator = TOSSpecific::kFileSeparator;
  size_t end = 0;
  while (end < path.size()) {
    size_t next = path.find(separator, end);
    end = next == std::string::npos ? path.size() : next + separator.size();
    std::string prefix = path.substr(0, end);
    if (!TOSSpecific::DirExists(prefix) && !TOSSpecific::CreateDir(prefix)) {
      throw TZPKException(NORXZPK20::TZPKStatusCode::kFileError, "cannot create " + prefix);
    }
  }
}

// A listing that throws gives "". Entries that are directories are skipped even when their name
// matches. The name is cut at the first ".xml" anywhere in it, so "x_orx_utl_gkp.xml.bak" gives
// "x_orx_utl_gkp". The first match in the listing's order is returned.
std::string MainController::findGKPPackageName(const std::string& dir) {
  std::vector<std::string> names;
  try {
    names = TOSSpecific::ListDir(dir);
  } catch (const TZPKException&) {
    return {};
  }
  for (const std::string& name : names) {
    if (TOSSpecific::DirExists(dir + TOSSpecific::kFileSeparator + name)) continue;
    size_t xml = name.find(".xml");
    if (name.find("orx_utl_gkp") != std::string::npos && xml != std::string::npos) return name.substr(0, xml);
  }
  return {};
}

// Non-empty only when QLPKI_BOOTABLE is set.
std::string MainController::getQvbVersionText() {
  return TOSSpecific::GetEnv("QLPKI_BOOTABLE") ? "qvb version is:\n" : "";
}

// Reads the file "license"; runLoop returns 0 whichever result this gives.
int MainController::printLicense() {
  try {
    std::cout << TOSSpecific::CaptureFileLoader("license", false);
    std::cout.flush();
    return 0;
  } catch (const TZPKException&) {
    writeLine(" License file can not be opended");
    return -1;
  }
}

// The top-level words are processed first. Each command controller is created only when
// processControllerArguments accepts its option list; otherwise its slot holds null and the pump
// answers its steps as unserved. The main and inventory entries are always set. The options no
// created controller accepts end up in the configuration's invalid options.
void MainController::registerControllers() {
  config->processControllerArguments(getTopLevelOptions());

  // ownedControllers keeps every controller alive; the registry only holds raw pointers into it.
  auto own = [this](std::unique_ptr<QLXController> controller) {
    ownedControllers.push_back(std::move(controller));
    return ownedControllers.back().get();
  };
  auto ownIfAccepted = [&](const ControllerOptionList& options, auto make) -> QLXController* {
    return config->processControllerArguments(options) ? own(make()) : nullptr;
  };

  registry[ControllerId::kMain] = this;
  auto inventoryController = std::make_unique<InventoryController>();
  inventory = inventoryController.get();
  registry[ControllerId::kInventory] = own(std::move(inventoryController));
  // An earlier comparison result is discarded before the comparison controller is made.
  registry[ControllerId::kComparison] = ownIfAccepted(ComparisonController::getCommandOptions(), [this] {
    ComparisonController::discardEarlierResult(*config);
    return std::make_unique<ComparisonController>();
  });
  registry[ControllerId::kRemote] = ownIfAccepted(RemoteController::getCommandOptions(),
                                                  [] { return std::make_unique<RemoteController>(); });
  registry[ControllerId::kQuery] = ownIfAccepted(QueryController::getCommandOptions(),
                                                 [] { return std::make_unique<QueryController>(); });
  registry[ControllerId::kUpdate] = ownIfAccepted(UpdateController::getCommandOptions(),
                                                  [] { return std::make_unique<UpdateController>(); });
  registry[ControllerId::kAcquisition] = ownIfAccepted(AcquisitionController::getCommandOptions(),
                                                       [] { return std::make_unique<AcquisitionController>(); });

  // A chassis word or its help option adds the chassis controller and sets chassisMode, which
  // later skips machine preparation and the banner.
  if (config->isCommandGiven("cv") || config->isCommandGiven("tarvisle") ||
      config->isOptionGiven("--tarvisle-help")) {
    config->processControllerArguments(CVController::getCommandOptions());
    registry[ControllerId::kChassis] = own(std::make_unique<CVController>());
    chassisMode = true;
  } else {
    registry[ControllerId::kChassis] = nullptr;
  }

  // This loop also reaches the main controller itself, whose config is already set.
  for (auto& [id, controller] : registry) {
    if (controller != nullptr) controller->setConfigurationModel(config);
  }
}

// With a command given, -h, --help or -? makes the run help-only. With options alone, a version
// option only sets showVersion, while one help option given by itself makes the run help-only; "-h
// -x" without a command is neither.
void MainController::startUI() {
  std::vector<std::string> options = config->getOptions();
  auto given = [this](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (config->isOptionGiven(name)) return true;
    }
    return false;
  };
  if (!config->getCommands().empty()) {
    if (given({"-h", "--help", "-?"})) showUsage = quitAfterDisplay = true;
  } else if (!options.empty()) {
    if (given({"-V", "--version", "-Vh"})) {
      showVersion = true;
    } else if (options.size() == 1 && given({"-?", "-h", "--help", "--acquire-help", "--update-help",
                                             "--compare-help", "--tarvisle-help"})) {
      showUsage = quitAfterDisplay = true;
    }
  }

  // The console thread gets its view of the configuration now and never reads
  // the configuration itself: steps change it while the console runs.
  console = std::make_unique<CLIThread>(ConsoleSettings::FromConfiguration(*config), commandStepLists());
  ui = console.get();
  // The thread starts before controllers get the console pointer, but no step starts until
  // releaseSteps in runLoop.
  consoleThread = std::thread([this] { console->run(); });
  for (auto& [id, controller] : registry) {
    if (controller != nullptr) controller->setUIThread(console.get());
  }
}

// GatherSystemInfo is only tried after InitializeZPK succeeds.
bool MainController::gatherMachineInfo() {
  return inventory->InitializeZPK() && inventory->GatherSystemInfo();
}

// For example, machine type "M" on two nodes with --tui gives "\nQuenlo Pack Installer Version
// 4.00.51\nActive Machine Type: M, System Nodes: 2\n"; without --tui the OS and architecture
// follow the type. The node count appears only above 1.
std::string MainController::buildBanner() const {
  std::string banner = std::string("\n") + "Quenlo Pack Installer" + " Version " + kVersion + "\n" +
                       "Active Machine Type: " + config->getMachineType();
  if (!config->isOptionGiven("--tui")) {
    banner += ", OS: " + config->getOSName() + " (" + config->getArchName() + ")";
  }
  if (config->getNodeCount() > 1) banner += ", System Nodes: " + std::to_string(config->getNodeCount());
  return banner + "\n";
}

// The file goes into the working directory and holds the node count and a newline, e.g. "2\n".
void MainController::writeNodeCountFile() const {
  try {
    TOSSpecific::WriteFileAtomic("multinodeinfo.txt", std::to_string(config->getNodeCount()) + "\n");
  } catch (const TZPKException&) {
    // Not reported: the file only helps scripts that look for it.
  }
}
