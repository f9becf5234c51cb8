/*
 * Runs a remote compare or update as one controller step. Start reads address, user, password and
 * remote directory from the options, and a menu is posted for whatever is missing. onInput fills
 * those fields from the answers and calls Start again. Once all three are known, Start takes a
 * RemoteInterface instance, connects, reads the remote machine type, OS and architecture, then
 * builds, copies and executes the command. It drops the instance afterwards. Library errors are
 * mapped to return codes, and the first nonzero result ends the chain and is reported through a UI
 * message and the log.
 */
#include "deployment/remote_controller.h"

#include <iostream>

#include "deployment/remote_command.h"
#include "deployment/remote_sinks.h"
#include "platform/cipher/cipher_error.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "platform/cipher/password_cipher.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

using NORXZPK20::TOSSpecific;

RemoteController::RemoteController() = default;
RemoteController::~RemoteController() = default;

ControllerOptionList RemoteController::getCommandOptions() {
  // --semdestroybeforerun is what a remote run of this program is given for
  // --remote-semdestroy; it has no effect here but must not be refused.
  return {{"compare", ""},       {"co", ""},
          {"update", ""},        {"up", ""},
          {"--remote", "="},     {"--remote-user", "="},
          {"--remote-password", "="}, {"--remote-password-secure", "="},
          {"--remote-dir", "="}, {"--remote-semdestroy", ""},
          {"--semdestroybeforerun", ""}};
}

ControllerStepList RemoteController::remoteCommandSteps() { return {ControllerId::kRemote}; }

// Falls back to the core logger when no config is attached.
void RemoteController::log(int level, const std::string& text) const {
  if (config != nullptr) {
    config->log(level, text);
  } else {
    NORXZPK20::TRootObject::GetCoreLogger()->Log(level, text);
  }
}

// The three copy failures collapse into kRemoteCopyFailed, and any error not listed becomes
// kGenericFailure.
int RemoteController::mapRemoteError(ReHKB::ERQLError error) {
  switch (error) {
    case ReHKB::kRQLSuccess: return 0;
    case ReHKB::kRQLConnectFailed: return ReturnCode::kRemoteConnectFailed;
    case ReHKB::kRQLSystemInfoFailed: return ReturnCode::kRemoteInfoFailed;
    case ReHKB::kRQLNoUpdate: return ReturnCode::kRemoteNoUpdate;
    case ReHKB::kRQLCopyOpenFailed:
    case ReHKB::kRQLCopyWriteFailed:
    case ReHKB::kRQLCopyVerifyFailed: return ReturnCode::kRemoteCopyFailed;
    case ReHKB::kRQLAuthFailed: return ReturnCode::kRemoteAuthFailed;
    case ReHKB::kRQLInvalidCommand: return ReturnCode::kInvalidCommandLine;
    default: return ReturnCode::kGenericFailure;
  }
}

std::string RemoteController::getCurrentUserName() { return TOSSpecific::GetCurrentUserName(); }

// Used where the step ends outside the connect chain: an option value that cannot be decoded, or
// input that ended.
int RemoteController::finish(int code) {
  postUIMessage(ControllerId::kRemote, UIMessage::kFinishedWithErrors, "\n", code);
  log(2, "RemoteController failed to complete.");
  return code;
}

int RemoteController::Start() {
  // false with no parameterError means the menu was posted, so 0 is returned and the step resumes
  // in onInput.
  if (!getParameters()) return parameterError != 0 ? finish(parameterError) : 0;

  RemoteLog remoteLog;
  remote = ReHKB::RemoteInterface::getInstance(&remoteLog);
  // Each stage runs only if the one before returned 0; on every path the instance is removed and
  // remote cleared before the result is reported, so the next Start begins with a fresh
  // getInstance.
  int r = connect();
  if (r == 0) r = getRemoteSystemInfo();
  if (r == 0) r = runRemote();
  ReHKB::RemoteInterface::RemoveInstance();
  remote = nullptr;

  if (r != 0) {
    postUIMessage(ControllerId::kRemote, UIMessage::kFinishedWithErrors, "\n", r);
    log(2, "RemoteController failed to complete.");
  } else {
    postUIMessage(ControllerId::kRemote, UIMessage::kFinished, "\n", 0);
    log(2, "RemoteController completed successfully.");
  }
  return r;
}

bool RemoteController::getParameters() {
  parameterError = 0;
  // Only the first value of a repeated option counts, and only empty fields are filled, so values
  // typed into the menu survive the next Start.
  auto first = [&](const char* option) {
    std::vector<std::string> values = config->getArgumentValues(option);
    return values.empty() ? std::string() : values.front();
  };
  if (address.empty()) address = first("--remote");
  if (user.empty()) user = first("--remote-user");
  if (remoteDir.empty()) remoteDir = first("--remote-dir");

  if (password.empty()) {
    const std::string plain = first("--remote-password");
    if (!plain.empty()) {
      // The plain password is used as given, and the printed hint masks it while showing its
      // secure form.
      password = plain;
      try {
        const std::string secure = secureTextOfPassword(plain);
        std::cout << "Your plain text password is --remote-password=" << "***"
                  << ", you can instead use secure password --remote-password-secure=" << secure << "\n"
                  << std::flush;
      } catch (const PasswordCipherError& e) {
        log(1, std::string("RemoteController::getParameters() the secure form of --remote-password cannot be made: ") +
                   e.what());
      }
    }
    // When both are given, the decoded secure password replaces the plain one, cut to at most 255
    // characters.
    const std::string secure = first("--remote-password-secure");
    if (!secure.empty()) {
      try {
        std::string decoded = passwordOfSecureText(secure);
        password = decoded.substr(0, 255);
      } catch (const PasswordCipherError& e) {
        // Never an empty password: the run ends as for a bad command line.
        log(1, std::string("RemoteController::getParameters() the value of --remote-password-secure cannot be "
                           "decoded: ") + e.what());
        postUIMessage(ControllerId::kRemote, UIMessage::kPrint,
                      "\nThe value of --remote-password-secure cannot be decoded.\n");
        parameterError = ReturnCode::kInvalidCommandLine;
        return false;
      }
    }
  }
  // The remote directory is the remote system's: a POSIX path. Without
  // --remote-dir the remote library chooses one in the login's home.
  if (!remoteDir.empty() && remoteDir.back() != '/') remoteDir += "/";

  if (!address.empty()) given |= kAddressKnown;
  if (!password.empty()) given |= kPasswordKnown;
  if (!user.empty()) given |= kUserKnown;
  // Example: with address and password given but no user, the current login name fills user, all
  // three bits are set and the step goes on; if no login name is found, the menu is shown.
  if (user.empty() && !address.empty() && !password.empty()) {
    user = getCurrentUserName();
    if (!user.empty()) {
      log(3, "\nThe user name of target machine wasn't specified. The current user name: " + user +
                 " will be used.");
      given |= kUserKnown;
    } else {
      log(1, "\nFailed to get the current user name.");
    }
  }
  if (given == (kAddressKnown | kUserKnown | kPasswordKnown)) {
    log(3, "Remote server: " + address + " Remote user: " + user + " Remote password: " + "***" +
               " Remote dir: " + remoteDir);
    return true;
  }
  showRemoteMenu();
  return false;
}

void RemoteController::showRemoteMenu() {
  std::unique_ptr<EntryMenu> menu;
  // AuthenticationMenu is stored as an EntryMenu, so onInput's dynamic_cast accepts either kind.
  if (!password.empty()) {
    menu = std::make_unique<EntryMenu>(Menu::kEntry, "", "");
  } else {
    menu = std::make_unique<AuthenticationMenu>(Menu::kAuthentication, "", "");
  }
  // Prompts are added in the order address, user, password, which is the order onInput takes the
  // answers in.
  std::vector<std::string> prompts;
  if (address.empty()) prompts.push_back("Enter remote machine address:");
  if (user.empty()) {
    prompts.push_back(getCurrentUserName().empty()
                          ? "Enter remote system's user name:"
                          : "Enter remote system's user name (Leave empty to use current user name):");
  }
  if (password.empty()) prompts.push_back("Enter remote system's password:");
  menu->setPrompts(prompts);
  menu->setResult("remote-menu");
  postMenu(ControllerId::kRemote, std::move(menu));
}

void RemoteController::onInput(Menu* answered) {
  auto* entries = dynamic_cast<EntryMenu*>(answered);
  if (entries == nullptr) return;
  // The menu holds one entry per field that was asked, in prompt order.
  size_t next = 0;
  auto take = [&](std::string& field) {
    // A menu with fewer entries than prompts leaves the remaining fields empty.
    if (next < entries->getEntryCount()) field = entries->getEntry(next++).second;
  };
  const bool askAddress = address.empty(), askUser = user.empty(), askPassword = password.empty();
  if (askAddress) take(address);
  if (askUser) take(user);
  if (askPassword) take(password);
  if (answered->inputEnded()) {
    // No one is there to answer the menu again.
    log(1, "RemoteController::onInput() the input ended before the remote system was named");
    // finish ends the step without calling Start, so no further menu is posted.
    finish(10);
    return;
  }
  // Start then rereads the options and, since the address is still missing, shows the menu again.
  if (address.empty()) {
    postUIMessage(ControllerId::kRemote, UIMessage::kPrint,
                  "\nRemote machine address can not be empty, please try again!\n");
  }
  Start();
}

int RemoteController::connect() {
  postUIMessage(ControllerId::kRemote, UIMessage::kPrint, "\nConnecting to remote server...");
  // Any byte outside 33..126 (blank, control character or non-ASCII) ends the attempt as an
  // authentication failure before the library is called.
  for (unsigned char c : password) {
    if (c < 33 || c > 126) return ReturnCode::kRemoteAuthFailed;
  }
  int r = mapRemoteError(remote->initialize(address, user, password, remoteDir));
  if (r != 0) {
    log(1, "\nRemoteInterface::initialize() failed to execute!");
    return r;
  }
  // remoteDir is replaced by what the library reports, so later steps see the directory actually
  // used on the remote side.
  remoteDir = remote->remoteDirectory();
  return 0;
}

int RemoteController::getRemoteSystemInfo() {
  int r = mapRemoteError(remote->getSystemInfo(remoteMachineType, remoteOs, remoteArch));
  if (r != 0) {
    log(1, "\nRemoteInterface::getSystemInfo() failed to execute!");
    return r;
  }
  log(1, "\nRemoteInterface::getSystemInfo() completed successfully. The remote machine type :" +
             remoteMachineType + " os type:" + remoteOsName(remoteOs) + " architecture type: " +
             remoteArchName(remoteArch));
  // The block list names four-character machine types; the remote system
  // reports its whole model ("8480AC1").
  const std::string machineType = remoteMachineType.substr(0, 4);
  // A listed type ends the chain with kRemoteNoUpdate before anything is built or copied.
  if (configurationModel::findArgument(machineType, config->getBlacklist()) >= 0) return ReturnCode::kRemoteNoUpdate;
  return 0;
}

int RemoteController::runRemote() {
  // The command and file list come first, then the copy, then the run; any nonzero result stops
  // here.
  int r = buildRemoteCommand();
  if (r != 0) return r;
  r = prepareFiles();
  if (r != 0) return r;
  postUIMessage(ControllerId::kRemote, UIMessage::kPrint, "\nCopying required files to remote server...");
  r = mapRemoteError(remote->copyFilesToRemote(files, true));
  if (r != 0) {
    log(1, "\nRemoteInterface::copyFilesToRemote() failed to execute!");
    return r;
  }
  postUIMessage(ControllerId::kRemote, UIMessage::kPrint, "\nRunning Quenlo on the remote machine......\n");
  // Progress dots are turned off before the remote output is streamed through
  // RemoteExecutionOutput.
  if (ui != nullptr) ui->setProgressDots(false);
  RemoteExecutionOutput output(*this);
  int exitCode = 0;
  r = mapRemoteError(remote->execute(&output, wireCommand, exitCode));
  if (r == 0) {
    log(3, "\nRemoteInterface::execute() completed successfully. The remote program return code is :" +
               std::to_string(exitCode));
    // A successful execute returns the remote program's own exit code, so Start reports a nonzero
    // remote exit as a failure.
    return exitCode;
  }
  log(1, "\nRemoteInterface::execute() failed to execute!");
  return r;
}
