/*
 * Drives the chassis command. Start calls getParameters, which sets one mode from the options and
 * reads credentials, files and bay into fields. When MM credentials are missing, it posts a menu
 * and Start returns 0 without finishing. onInput copies the answers into the empty credential
 * fields and calls Start again. The getters fill only empty fields, so the answers survive that
 * rerun. Start then either converts a response file or, for scan, MM update or I/O-module update,
 * calls CVInterface through a CVOutputImp bound to this controller. finish posts the final UI
 * message.
 */
#include "deployment/cv_controller.h"

#include <iostream>

#include "deployment/cv_output_imp.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "platform/cipher/password_cipher.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/qlcv/qlcv.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"

using NORXZPK20::TOSSpecific;

namespace {

// Three separate bits, one per MM credential; kAllGiven is all three set.
constexpr int kPasswordGiven = 0x1;
constexpr int kUserGiven = 0x10;
constexpr int kAddressGiven = 0x100;
constexpr int kAllGiven = 0x111;
// Bays are small numbers; anything larger is no bay at all.
constexpr int kLargestBayNumber = 9999;

void printLine(const std::string& text) { std::cout << text << std::endl; }

// Returns "" for an option not given, so callers test emptiness rather than presence.
std::string firstValue(const configurationModel& config, const std::string& option) {
  std::vector<std::string> values = config.getArgumentValues(option);
  return values.empty() ? std::string() : values.front();
}

// Leading digits in decimal; no digits, or a number beyond any bay, give 0.
int parseBay(const std::string& text) {
  long value = 0;
  size_t at = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    // Stopping as soon as the value passes 9999 keeps value small. "12a" gives 12, "10000" gives
    // 0, and "" or "-3" give 0.
    if (value > kLargestBayNumber) return 0;
    ++at;
  }
  return static_cast<int>(value);
}

bool isLocalFilePath(const std::string& path) {
  // Case-insensitive prefixes. "tftp" needs its own test because it does not start with "ftp".
  return !NORXZPK20::StartsWithNoCase(path, "ftp") && !NORXZPK20::StartsWithNoCase(path, "tftp");
}

bool isShellScript(const std::string& path) {
  return path.size() >= 3 && path.compare(path.size() - 3, 3, ".sh") == 0;
}

// A directory of PATH that holds the "bin" directory part and a readable
// cygwin1.dll.
bool findCygwinDll() {
  // PATH is split on ":" only, and an unset PATH gives no directory.
  std::string path = TOSSpecific::GetEnv("PATH").value_or("");
  const std::string bin = TOSSpecific::kFileSeparator + "bin";
  for (const std::string& dir : configurationModel::tokenize(path, ":")) {
    if (dir.find(bin) == std::string::npos) continue;
    std::string dll = dir + TOSSpecific::kFileSeparator + "cygwin1.dll";
    if (!TOSSpecific::FileExists(dll)) continue;
    try {
      // Loading the file tests that it is readable. Any exception moves on to the next directory.
      TOSSpecific::CaptureFileLoader(dll, false);
      return true;
    } catch (...) {
    }
  }
  return false;
}

}  // namespace

CVController::CVController() = default;
CVController::~CVController() = default;

ControllerOptionList CVController::getCommandOptions() {
  // Options whose second string is empty are tested as flags. Those marked "=" or with a blank
  // (-l) are read as values through firstValue below.
  return {{"cv", ""},           {"tarvisle", ""},      {"-s", ""},           {"--scan", ""},
          {"-m", ""},           {"--mm", ""},          {"-i", ""},           {"--io", ""},
          {"--convert", ""},    {"--mm-address", "="}, {"--mm-user", "="},   {"--mm-password", "="},
          {"--mm-password-secure", "="},               {"--mm-file", "="},   {"--mm-file2", "="},
          {"--mm-force", ""},   {"--response", "="},   {"--script", "="},    {"--io-bay", "="},
          {"--io-user", "="},   {"--io-password", "="}, {"--io-password-secure", "="},
          {"--local", "="},     {"-l", " "},           {"--io-file", "="},   {"--io-file2", "="},
          {"-a", ""},           {"--all", ""},         {"--verbose", ""},    {"--tarvisle-help", ""},
          {"-NSSM", ""},        {"-RSSM", ""},         {"-DSS_1", ""},       {"-DSS_2", ""}};
}

ControllerStepList CVController::chassisCommandSteps() { return {ControllerId::kChassis}; }

int CVController::getParameters() {
  // Reset on every run so that Start waits for an answer only when this call posted the menu.
  menuPosted = false;
  if (config->getOptions().empty()) {
    printLine("\nMore parameters required.");
    config->log(2, "more parameters required.");
    return 1;
  }
  if (config->isOptionGiven("-m") || config->isOptionGiven("--mm")) {
    modeMm = true;
    // -a and --all apply to whichever of the MM and I/O modes is given.
    if (config->isOptionGiven("-a") || config->isOptionGiven("--all")) mmAll = true;
    if (config->isOptionGiven("--mm-force")) mmForce = true;
  }
  if (config->isOptionGiven("-i") || config->isOptionGiven("--io")) {
    modeIo = true;
    if (config->isOptionGiven("-a") || config->isOptionGiven("--all")) ioAll = true;
    // Cleared first so that a rerun after the menu does not list a switch option twice.
    switchOptions.clear();
    for (const char* option : {"-NSSM", "-RSSM", "-DSS_1", "-DSS_2"}) {
      if (config->isOptionGiven(option)) switchOptions.push_back(option);
    }
  }
  if (config->isOptionGiven("-s") || config->isOptionGiven("--scan")) modeScan = true;
  // "-c" names a command file on this command line, so only --convert can
  // reach here; both are tested as the option list has always said.
  if (config->isOptionGiven("--convert") || config->isOptionGiven("-c")) modeConvert = true;
  if (config->isOptionGiven("--verbose")) verbose = true;

  struct Conflict {
    bool applies;
    const char* logged;
    const char* printed;
  };
  const Conflict conflicts[] = {
      {modeScan && modeMm, "too many command option. could not scan and update MM at the same time",
       "\nToo many command options. Can not scan and update MM at the same time"},
      {modeScan && modeIo, "too many command option. could not scan and update switch at the same time",
       "\nToo many command options. Can not scan and update switch at the same time"},
      {modeScan && modeConvert, "Too many command options. Can not scan and convert at the same time",
       "\nToo many command options. Can not scan and convert at the same time"},
      {modeMm && modeIo, "too many command option. could not update MM and switch at the same time",
       "\nToo many command options. Can not update MM and switch at the same time"},
      {modeMm && modeConvert, "Too many command options. Can not update MM and convert at the same time",
       "\nToo many command options. Can not update MM and convert at the same time"},
      {modeIo && modeConvert, "Too many command option. Can not update switch and convert at the same time.",
       "\nToo many command options. Can not update switch and convert at the same time"},
      {!modeScan && !modeMm && !modeIo && !modeConvert, "more parameters required",
       "\nMore parameters are required"},
  };
  // Only the first conflict that applies is reported. With -s, -m and -i, only the scan-and-MM
  // message appears.
  for (const Conflict& conflict : conflicts) {
    if (!conflict.applies) continue;
    config->log(2, conflict.logged);
    printLine(conflict.printed);
    return 1;
  }

  if (modeScan || modeMm) {
    // An undecodable secure password ends here, with 1 and no menu.
    if (!getMmParameter()) return 1;
    // Missing any of user, password or address posts the credentials menu. Start then returns 0
    // and waits for onInput.
    if (givenFlags != kAllGiven) {
      showChassisMenu();
      menuNotShown = false;
      return 1;
    }
    const std::string name = modeScan ? "tarvisle" : "qlcv";
    // The password is logged only as "***".
    config->log(3, name + "MmUser : " + mmUser + " " + name + "MmUser user: " + mmUser + " " + name +
                       " password: " + "***" + " " + name + "MmAddress : " + mmAddress);
  } else if (modeIo) {
    if (!getMmParameter() || !getSwitchParameter()) return 1;
    // ioBay stays -1 only when --io-bay is absent. A bay text that parseBay turns into 0 still
    // counts as given.
    if (givenFlags == kAllGiven && !ioFile.empty() && ioBay != -1) {
      config->log(2, "get all switch parameters end.");
    } else if (!ioFile.empty() && ioBay != -1) {
      showChassisMenu();
      menuNotShown = false;
      return 1;
    } else {
      config->log(2, "more switch parameters required.");
      return 1;
    }
  } else if (modeConvert) {
    if (config->isOptionGiven("--response")) responseFile = firstValue(*config, "--response");
    if (config->isOptionGiven("--script")) scriptFile = firstValue(*config, "--script");
    if (responseFile.empty() || scriptFile.empty()) {
      config->log(2, "response file or batfilename are not assigned.");
      return 1;
    }
  }
  config->log(2, "CVController::getParameters() end");
  return 0;
}

std::string CVController::localDirectory() const {
  std::string dir = firstValue(*config, "--local");
  // --local wins when both are given.
  if (dir.empty()) dir = firstValue(*config, "-l");
  if (dir.empty()) return dir;
  // "/" stays "/": this is a Linux path. A quote left behind by a shell's
  // quoting after a final separator is dropped.
  if (dir.size() > 2 && dir.back() == '"' && (dir[dir.size() - 2] == '\\' || dir[dir.size() - 2] == '/')) {
    dir.pop_back();
  }
  // The early return above leaves dir non-empty here. "/opt/fw" becomes "/opt/fw" plus the
  // separator.
  if (dir.back() != TOSSpecific::kFileSeparator.back()) dir += TOSSpecific::kFileSeparator;
  return dir;
}

bool CVController::readPassword(const std::string& plainOption, const std::string& secureOption,
                                std::string& password) {
  if (config->isOptionGiven(plainOption)) {
    password = firstValue(*config, plainOption);
    try {
      // The hint shows the secure form of the given password. A cipher failure loses only the
      // hint, and the plain password is still used.
      printLine("Your plain text password is " + plainOption + "=" + "***" +
                ", you can instead use secure password " + secureOption + "=" + secureTextOfPassword(password));
    } catch (const PasswordCipherError& e) {
      // Without a usable key there is no secure form to offer.
      config->log(1, "CVController: no secure form of " + plainOption + " can be shown: " + e.what());
    }
  }
  // Read after the plain option, so when both are given the secure one decides the password.
  if (config->isOptionGiven(secureOption)) {
    try {
      std::string plain = passwordOfSecureText(firstValue(*config, secureOption));
      // Decoded passwords longer than 255 characters are cut to 255.
      if (plain.size() > 255) plain.resize(255);
      password = plain;
    } catch (const PasswordCipherError& e) {
      config->log(1, "CVController: " + secureOption + " cannot be used: " + e.what());
      printLine("\nThe value of " + secureOption + " cannot be decrypted.");
      // Clearing the password leaves the password bit of givenFlags unset, and false makes
      // getParameters return 1.
      password.clear();
      return false;
    }
  }
  return true;
}

bool CVController::getMmParameter() {
  config->log(2, " CVController::getMmParameter() start");
  const std::string local = localDirectory();
  // Each field is read only while empty, so answers entered through the menu are not overwritten
  // when getParameters runs again.
  if (mmUser.empty()) mmUser = firstValue(*config, "--mm-user");
  bool ok = true;
  if (mmPassword.empty()) {
    config->log(2, "qlcv mm password process start");
    ok = readPassword("--mm-password", "--mm-password-secure", mmPassword);
    config->log(2, "qlcv mm password process end");
  }
  if (mmAddress.empty()) mmAddress = firstValue(*config, "--mm-address");
  if (modeMm) {
    // MM files are only read in MM mode. They are prefixed with the local directory, which is ""
    // when neither --local nor -l is given.
    if (mmFile.empty() && config->isOptionGiven("--mm-file")) mmFile = local + firstValue(*config, "--mm-file");
    if (mmFile2.empty() && config->isOptionGiven("--mm-file2")) {
      mmFile2 = local + firstValue(*config, "--mm-file2");
    }
  }
  // Rebuilt from the fields on every call, so credentials filled in by onInput now count as given.
  givenFlags = 0;
  if (!mmUser.empty()) givenFlags |= kUserGiven;
  if (!mmPassword.empty()) givenFlags |= kPasswordGiven;
  if (!mmAddress.empty()) givenFlags |= kAddressGiven;
  config->log(2, "\tCVController::getMmParameter() end");
  return ok;
}

bool CVController::getSwitchParameter() {
  config->log(2, "CVController::getSwitchParameter() start");
  const std::string local = localDirectory();
  if (ioUser.empty()) ioUser = firstValue(*config, "--io-user");
  bool ok = true;
  if (ioPassword.empty()) {
    config->log(2, "CVController::getSwitchParameter() io password process start");
    ok = readPassword("--io-password", "--io-password-secure", ioPassword);
    config->log(2, "CVController::getSwitchParameter() io password process end");
  }
  if (ioFile.empty() && config->isOptionGiven("--io-file")) ioFile = local + firstValue(*config, "--io-file");
  if (ioFile2.empty() && config->isOptionGiven("--io-file2")) ioFile2 = local + firstValue(*config, "--io-file2");
  // Read only while ioBay is -1, the value that means no bay was given.
  if (ioBay == -1 && config->isOptionGiven("--io-bay")) ioBay = parseBay(firstValue(*config, "--io-bay"));
  return ok;
}

void CVController::showChassisMenu() {
  const bool passwordKnown = (givenFlags & kPasswordGiven) != 0;
  // The menu kind depends only on whether the password is known. The prompts list every missing
  // credential.
  std::unique_ptr<Menu> menu = createMenu(passwordKnown ? Menu::kEntry : Menu::kAuthentication, "", "");
  menu->setResult("qlcv-menu");
  if (modeScan || modeMm || modeIo || modeConvert) {
    std::vector<std::string> prompts;
    // The order of prompts (address, user, password) must match the order of targets in onInput,
    // which pairs answers by position.
    if (!(givenFlags & kAddressGiven)) prompts.push_back("Enter MM address:");
    if (!(givenFlags & kUserGiven)) prompts.push_back("Enter MM user name:");
    if (!passwordKnown) prompts.push_back("Enter MM password:");
    if (auto* entry = dynamic_cast<EntryMenu*>(menu.get())) entry->setPrompts(prompts);
  }
  postMenu(ControllerId::kChassis, std::move(menu));
  menuPosted = true;
}

void CVController::onInput(Menu* menu) {
  QLXController::onInput(menu);
  if (menu == nullptr) return;
  auto* entry = dynamic_cast<EntryMenu*>(menu);
  if (entry != nullptr && entry->inputEnded()) {
    // A closed standard input would answer the same menu forever.
    config->log(1, "CVController::onInput() : the input has ended before the credentials were entered.");
    finish(1);
    return;
  }
  if ((modeScan || modeMm || modeIo || modeConvert) && entry != nullptr) {
    std::vector<std::string*> targets;
    if (!(givenFlags & kAddressGiven)) targets.push_back(&mmAddress);
    if (!(givenFlags & kUserGiven)) targets.push_back(&mmUser);
    if (!(givenFlags & kPasswordGiven)) targets.push_back(&mmPassword);
    // Answers are paired with the missing fields by position. A field left without an answer stays
    // empty, so the rerun posts the menu again.
    for (size_t i = 0; i < targets.size() && i < entry->getEntryCount(); ++i) {
      *targets[i] = entry->getEntry(i).second;
    }
  }
  // Restarts the whole step; getParameters rereads the options and keeps the filled fields.
  Start();
}

std::string CVController::relocateRelativePath(const std::string& path) const {
  std::string base;
  if (auto dir = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR")) {
    base = *dir;
    config->log(4, "\nCVController::relocateRelativePath()  Environment Variable ORX_PORTABLE_EXEC_DIR = " + base +
                       "\n");
  } else {
    base = TOSSpecific::GetProgramDir();
  }
  // ORX_PORTABLE_EXEC_DIR, when set, is used as the base instead of the program directory. An
  // empty path is relocated as "." plus the separator.
  return TOSSpecific::RelocateRelativePath(base, path.empty() ? "." + TOSSpecific::kFileSeparator : path);
}

std::string CVController::getUpdateFixPath(const std::string& path) const {
  config->log(4, "\nCVController::getUpdateFixPath():start");
  return relocateRelativePath(path);
}

bool CVController::checkShellEnvironment(std::string& path) const {
  // Paths are left unchanged unless a cygwin1.dll is found.
  if (!findCygwinDll()) return true;
  // With that DLL found, an absolute path is refused. A leading dot is dropped, so "./up.sh"
  // becomes "/up.sh".
  if (!path.empty() && path[0] == '/') return false;
  if (!path.empty() && path[0] == '.') path.erase(0, 1);
  return true;
}

void CVController::prepareIoFiles() {
  if (!ioFile.empty()) {
    if (isShellScript(ioFile)) {
      // A shell script is relocated only when the check accepts it and it is local. ftp and tftp
      // sources are passed on as written.
      if (checkShellEnvironment(ioFile) && isLocalFilePath(ioFile)) ioFile = getUpdateFixPath(ioFile);
    } else if (isLocalFilePath(ioFile)) {
      ioFile = getUpdateFixPath(ioFile);
    }
  }
  if (!ioFile2.empty() && isLocalFilePath(ioFile2)) ioFile2 = getUpdateFixPath(ioFile2);
}

int CVController::inventory() {
  config->log(2, "CVController::inventory() start");
  // Relies on chassis being set by Start just before this call.
  return chassis->inventory(mmUser, mmAddress, mmPassword);
}

int CVController::updateMM() {
  config->log(2, "CVController::updateMM() start");
  return chassis->updateManageModel(mmUser, mmAddress, mmPassword, mmFile, mmFile2, mmAll, mmForce);
}

int CVController::updateSwitch() {
  config->log(2, "CVController::updateSwitch() start");
  return chassis->updateSwitch(mmUser, mmAddress, mmPassword, ioBay, ioUser, ioFile, ioFile2, ioPassword, ioAll,
                               switchOptions);
}

int CVController::Start() {
  config->log(2, "CVController::Start()  start.");
  int rc = getParameters();
  if (rc != 0) {
    config->log(2, "CVController::Start()  getParameters failed with return code " + std::to_string(rc));
    // The answer to the credentials menu restarts the step.
    if (menuPosted) return 0;
    return finish(rc);
  }
  // Conversion needs no chassis library, so it finishes before CVInterface is created.
  if (modeConvert) return finish(convertResponseFile(responseFile, scriptFile));

  CVOutputImp output(this);
  // chassis holds the address of output, a local object, so it is reset before Start returns and
  // output is destroyed.
  chassis = std::make_unique<CVInterface>(&output);
  if (modeScan) {
    rc = inventory();
  } else if (modeMm) {
    // MM files are relocated only now, after getParameters has accepted them.
    if (!mmFile.empty()) mmFile = getUpdateFixPath(mmFile);
    if (!mmFile2.empty()) mmFile2 = getUpdateFixPath(mmFile2);
    rc = updateMM();
  } else if (modeIo) {
    prepareIoFiles();
    rc = updateSwitch();
  }
  chassis.reset();
  return finish(rc);
}

int CVController::finish(int rc) {
  if (rc == 0) {
    postUIMessage(ControllerId::kChassis, UIMessage::kFinished, "\n", 0);
    config->log(2, "CVController completed successfully.");
  } else {
    // The UI message carries the mapped code, but the raw rc is returned.
    postUIMessage(ControllerId::kChassis, UIMessage::kFinishedWithErrors, "\n", mapChassisError(rc));
    config->log(2, "CVController failed to complete.");
  }
  return rc;
}
