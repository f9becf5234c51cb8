/*
 * Drives the acquire command. Start reads the options and tests the proxy and its credentials. It
 * then either runs the acquisition at once or walks the user through console menus that fill in
 * the missing machine types and operating systems. The menus are chained through onInput, which
 * routes each answered menu to a handler. Each handler updates the shared lists (machineTypes,
 * operatingSystems, fixIds, latest) and posts the next menu or calls runAcquisition.
 * runAcquisition posts the hosted list and then the final finished or error message.
 * getParameterValue must fill the lists before anything reads them.
 */
#include "deployment/acquisition_controller.h"

#include <algorithm>
#include <boost/regex.hpp>

#include "deployment/systems_list_path.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "platform/property_files/property_files.h"
#include "platform/tables/return_code.h"
#include "platform/tables/return_codes.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"

namespace {

// First prompt of the machine-type entry menu. An empty answer is handled by onMachineTypeEntered,
// which adds this system's own type when nothing was entered yet.
const char kMachineTypePrompt[] = "Enter the 4 digit Machine-Type, or no value for this system: ";
// Prompt for every later entry. A leading '-' is handled in onMachineTypeEntered by removing the
// entry equal to the rest of the string.
const char kMachineTypeMorePrompt[] =
    "Enter the 4 digit Machine-Type, or <ENTER> when complete, or \"-DDDD\" to remove (DDDD is 4 digit "
    "Machine-Type): ";
// Result ids set on the posted menus. onInput and the handlers compare them to route an answered
// menu, and the tests compare these exact strings.
const char kOperationMenuId[] = "operation_menu";
const char kMachineTypeMenuId[] = "mahine_type_menu";
const char kProxyMenuId[] = "proxy_menu";

// The OS words of the menu, in item order, with the pairs their selection adds.
const std::vector<std::pair<std::string, OSTypeEnum>>& menuSystems() {
  // The item order is the index order used by the preselection in showOperatingSystemMenu and by
  // onOperatingSystemsChosen. The last item is offered only when latest is set, so it must stay
  // last.
  static const std::vector<std::pair<std::string, OSTypeEnum>> systems = {
      {"windows", kOSWindows2000}, {"rhel3", kOSRHEL3}, {"rhel4", kOSRHEL4},   {"rhel5", kOSRHEL5},
      {"sles9", kOSSLES9},         {"sles10", kOSSLES10}, {"sles11", kOSSLES11}, {"vmware", kOSVMwareESX3},
      {"OS independent update", kOSUndetermined}};
  return systems;
}

// Sorts, then drops adjacent duplicates, so the list ends ascending with each value once.
// std::unique only removes neighbours, which is why the sort comes first; {"b","a","b"} becomes
// {"a","b"}.
template <typename T>
void sortUnique(std::vector<T>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

// Both callbacks get this controller. A null environment is replaced by a default
// AcquisitionEnvironment, so the member is never null after construction.
AcquisitionController::AcquisitionController(std::shared_ptr<AcquisitionEnvironment> env)
    : consoleCallback(this), xmlCallback(this),
      environment(env ? std::move(env) : std::make_shared<AcquisitionEnvironment>()) {}

ControllerOptionList AcquisitionController::getCommandOptions() {
  // The second string differs by form: empty for the flags, a space for short options that take a
  // value, and '=' for long options that take one.
  return {{"acquire", ""},
          {"ac", ""},
          {"-l", " "},
          {"--local", "="},
          {"-m", " "},
          {"--machine-type", "="},
          {"-o", " "},
          {"--os", "="},
          {"-L", ""},
          {"--latest", ""},
          {"-i", " "},
          {"--id", "="},
          {"-r", ""},
          {"--report", ""},
          {"--check-update", ""},
          {"--meta-only", ""},
          {"-x", ""},
          {"--xml", ""},
          {"--proxy-address", "="},
          {"--proxy-port", "="},
          {"--proxy-user", "="},
          {"--proxy-password", "="},
          {"--proxy-password-secure", "="},
          {"--no-proxy", ""},
          {"--preview-user", "="},
          {"--preview-password", "="},
          {"--preview-password-secure", "="},
          {"--unattended", ""},
          {"-u", ""},
          {"--acquire-help", ""}};
}

ControllerStepList AcquisitionController::acquireCommandSteps() { return {ControllerId::kAcquisition}; }

bool AcquisitionController::isOptionSet(const std::string& name) const {
  // A non-negative index means the name was given. An option given with only an empty value still
  // counts as set, which lets getParameterValue tell "given empty" from "absent".
  return configurationModel::findArgument(name, config->getOptions()) >= 0;
}

std::vector<std::string> AcquisitionController::getOptionValues(const std::string& name) const {
  // An empty value ("-m ''", "--os=") is no value.
  std::vector<std::string> values = config->getArgumentValues(name);
  values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
  return values;
}

std::vector<AcquisitionController::OSPair> AcquisitionController::mapOperatingSystemNames(
    const std::vector<std::string>& words) {
  // Besides the menu words, this table accepts "none", which maps to the same id as the menu's
  // OS-independent item, and "all".
  static const std::vector<std::pair<std::string, OSTypeEnum>> table = {
      {"windows", kOSWindows2000}, {"rhel3", kOSRHEL3},   {"rhel4", kOSRHEL4},        {"rhel5", kOSRHEL5},
      {"sles9", kOSSLES9},         {"sles10", kOSSLES10}, {"sles11", kOSSLES11},      {"vmware", kOSVMwareESX3},
      {"none", kOSUndetermined},   {"all", kOSAll}};
  std::vector<OSPair> pairs;
  // Words are compared lower-cased, so "SLES10" matches. Unknown words such as "beos" add nothing,
  // so a list of only unknown words comes back empty, and getParameterValue reports that as an
  // invalid OS.
  for (const std::string& word : words) {
    const std::string lower = NORXZPK20::ToLowerAscii(word);
    for (const auto& [name, id] : table) {
      if (lower != name) continue;
      pairs.emplace_back(id, kArch32);
      // Returning here drops every later word: "rhel5,all,sles11" gives {rhel5, all}, while
      // "all,rhel5" gives only {all}.
      if (id == kOSAll) return pairs;
    }
  }
  return pairs;
}

void AcquisitionController::postText(const std::string& text) {
  QLXController::postText(ControllerId::kAcquisition, text);
}

int AcquisitionController::failStep(int code, const std::string& text) {
  // Posts the error end with its code and text, then logs the code's text. The code is returned so
  // callers can write return failStep(...).
  postUIMessage(ControllerId::kAcquisition, UIMessage::kFinishedWithErrors, text, code);
  logReturnCode(code);
  return code;
}

std::string AcquisitionController::systemMachineType() const {
  // Only the first four characters of the configured machine type are kept; "7979AC1" yields
  // "7979". Shorter values, the empty one included, come back unchanged.
  std::string mt = config->getMachineType();
  return mt.size() > 4 ? mt.substr(0, 4) : mt;
}

int AcquisitionController::Start() {
  config->processOSArgument();
  // The data files are prepared in the log directory before any check, so this happens even when a
  // later check fails. Their log lines get the class name as a prefix.
  prepareAcquisitionDataFiles(config->getLogDir(),
                              [this](int level, const std::string& text) { config->log(level, "AcquisitionController::" + text); });
  // Once credentials have been entered, the proxy settings check is not repeated. Any nonzero
  // result from it ends the step with that code.
  if (!credentialsEntered) {
    int r = checkProxy();
    if (r != 0) return failStep(r);
  }
  bool interactive = true;
  bool byUpdateId = false;
  // -i, --id and --check-update all mean acquisition by update id, which later skips the menus.
  // The own update id is read here, before getParameterValue, so --check-update can append it to
  // the ids.
  if (isOptionSet("-i") || isOptionSet("--id") || isOptionSet("--check-update")) {
    byUpdateId = true;
    ownUpdateId = config->getQLXiteUpdateID();
  }
  if (isOptionSet("-u") || isOptionSet("--unattended")) interactive = false;
  if (isOptionSet("--meta-only")) metaOnly = true;

  // An authentication result of 0 means the credentials were refused, and 2 means a proxy error;
  // other values go on. An interactive run reopens the credentials menu while proxyMenuShown is
  // below kProxyMenuTries and returns 0 to wait for the answer. Otherwise the step fails with
  // kRepositoryUnreachable.
  if (proxy.use) {
    int auth = checkProxyAuthentication();
    if (auth == 0) {
      if (interactive && proxyMenuShown < kProxyMenuTries) {
        showProxyMenu("Invalid username or password, please try again.");
        return 0;
      }
      config->log(2, std::string("AcquisitionController::getRequiredCommands() ") + "Invalid username or password.\n");
      return failStep(ReturnCode::kRepositoryUnreachable, "Invalid username or password.\n");
    }
    if (auth == 2) {
      return failStep(ReturnCode::kRepositoryUnreachable,
                      "\nHTTP Proxy Error. Please verify that you have valid proxy address, port, userid and "
                      "password.\n");
    }
  }

  // A parameter error posts only the error end with its code, without the return-code log line
  // that failStep adds.
  int r = getParameterValue();
  if (r != 0) {
    postUIMessage(ControllerId::kAcquisition, UIMessage::kFinishedWithErrors, r);
    return r;
  }
  // Unattended or by-update-id runs never show menus. Whatever machine types or systems are still
  // missing come from this system.
  if (!interactive || byUpdateId) {
    applySystemDefaults();
    return runAcquisition();
  }
  // Interactive runs ask only for what the command line lacked. With both lists given, the
  // acquisition runs; with machine types only, the OS menu opens; with neither, the operation menu
  // opens. With systems only, machine types are asked, and the flag makes an empty answer run the
  // acquisition instead of opening the OS menu.
  if (!machineTypes.empty() && !operatingSystems.empty()) return runAcquisition();
  if (!machineTypes.empty()) {
    showOperatingSystemMenu();
  } else if (operatingSystems.empty()) {
    showOperationMenu();
  } else {
    machineTypePromptFromStart = true;
    showMachineTypeMenu(kMachineTypePrompt);
  }
  return 0;
}

int AcquisitionController::getParameterValue() {
  std::vector<std::string> values = getOptionValues("-l");
  if (values.empty()) values = getOptionValues("--local");
  // The first -l value wins, otherwise the first --local value. With neither, the directory is
  // ".".
  localDirectory = values.empty() ? "." : values[0];

  // The long form is read only when the short one gave no values, so values from both forms are
  // never merged.
  machineTypes = getOptionValues("-m");
  if (machineTypes.empty()) machineTypes = getOptionValues("--machine-type");
  // An option present with only empty values fails: "-m ''" gives kInvalidMachineType. No -m at
  // all leaves the list empty for the defaults.
  if (machineTypes.empty() && (isOptionSet("-m") || isOptionSet("--machine-type"))) {
    config->log(2, "AcquisitionController::getParameterValue() machine type option set but no machine type value given");
    return ReturnCode::kInvalidMachineType;
  }
  if (isOptionSet("-L") || isOptionSet("--latest")) latest = true;

  operatingSystems = mapOperatingSystemNames(getOptionValues("-o"));
  if (operatingSystems.empty()) operatingSystems = mapOperatingSystemNames(getOptionValues("--os"));
  // -o or --os with only unknown or empty words ends the step here with kInvalidOs.
  if (operatingSystems.empty() && (isOptionSet("-o") || isOptionSet("--os"))) {
    config->log(2, "AcquisitionController::getParameterValue() os option set but no os value given");
    return ReturnCode::kInvalidOs;
  }

  fixIds = getOptionValues("-i");
  if (fixIds.empty()) fixIds = getOptionValues("--id");
  if (fixIds.empty() && (isOptionSet("-i") || isOptionSet("--id"))) {
    config->log(2, "AcquisitionController::getParameterValue() id option set but no fixid value given");
    postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint, "-i (or --id) option is specified but no update-id given");
    return ReturnCode::kInvalidCommandLine;
  }
  if (isOptionSet("-r") || isOptionSet("--report")) report = true;
  // --check-update forces latest and adds the own update id read in Start to the requested ids. An
  // empty own id adds nothing.
  if (isOptionSet("--check-update")) {
    checkUpdate = true;
    latest = true;
    if (!ownUpdateId.empty()) fixIds.push_back(ownUpdateId);
  }
  if (isOptionSet("-x") || isOptionSet("--xml")) xml = true;
  return 0;
}

void AcquisitionController::applySystemDefaults() {
  // Fills only what is still empty. This system's machine type is added unless it is empty, and
  // its OS id is added as a kArch32 pair unless the id is 0.
  if (machineTypes.empty()) {
    std::string mt = systemMachineType();
    if (!mt.empty()) machineTypes.push_back(mt);
  }
  if (operatingSystems.empty() && config->getOSId() != 0) {
    operatingSystems.emplace_back(static_cast<OSTypeEnum>(config->getOSId()), kArch32);
  }
}

bool AcquisitionController::checkMachineTypes() {
  // With -i or --id, every entry passes unchecked. Otherwise each entry other than "all" and
  // "NONE" must be exactly four digits. regex_match needs the whole string to match, so "79790",
  // "797" and "79a9" all fail; the first bad entry is logged and false is returned.
  if (isOptionSet("-i") || isOptionSet("--id")) return true;
  static const boost::regex fourDigits("\\d{4}");
  for (const std::string& mt : machineTypes) {
    if (mt == "all" || mt == "NONE") continue;
    if (!boost::regex_match(mt, fourDigits)) {
      config->log(4, "AcquisitionController::checkMachineTypes()  machineType not the correct format:  " + mt);
      return false;
    }
  }
  return true;
}

int AcquisitionController::checkParameterValue() {
  std::string portable = configurationModel::getEnvironmentVariable("ORX_PORTABLE_EXEC_DIR");
  // When ORX_PORTABLE_EXEC_DIR is set, the download directory is relocated against it. A bare
  // backslash result becomes the root of the drive named by the variable's first character:
  // "E:\app" gives "E:\".
  if (!portable.empty()) {
    localDirectory = NORXZPK20::TOSSpecific::RelocateRelativePath(portable, localDirectory);
    if (localDirectory == "\\") localDirectory = std::string(1, portable[0]) + ":\\";
  }
  config->log(4, "AcquisitionController::checkParameterValue()  path = " + localDirectory);
  if (!checkMachineTypes()) return ReturnCode::kInvalidMachineType;
  // Every block-listed type present is removed together with its duplicates and reported once on
  // the console.
  for (const std::string& blocked : config->getBlacklist()) {
    auto it = std::find(machineTypes.begin(), machineTypes.end(), blocked);
    if (it == machineTypes.end()) continue;
    machineTypes.erase(std::remove(machineTypes.begin(), machineTypes.end(), blocked), machineTypes.end());
    postText("No updates acquired for Machine Type " + blocked + ", it is an unsupported system.\r\n");
  }
  // The step fails only when both ids and machine types are empty. Block-listing the only type
  // given therefore ends it with kNoApplicableUpdate.
  if (fixIds.empty() && machineTypes.empty()) {
    config->log(2, "AcquisitionController::checkParameterValue() Can't find update matching MachineType");
    return ReturnCode::kNoApplicableUpdate;
  }
  // Sorting makes the lists independent of the order of answers: entering 7979 then 8000, or the
  // reverse, reaches the library the same way.
  sortUnique(machineTypes);
  sortUnique(operatingSystems);
  sortUnique(fixIds);
  return 0;
}

int AcquisitionController::runAcquisition() {
  int r = acquireUpdates();
  // The hosted list goes first, so that the console prints it before the
  // step's final message ends the run.
  printHostedList();
  // The error path posts the error end and logs the code; the success text and the tool run are
  // skipped.
  if (r != 0) {
    postUIMessage(ControllerId::kAcquisition, UIMessage::kFinishedWithErrors, r);
    logReturnCode(r);
    return r;
  }
  // The final text is the downloads message without --report, the report message with --report
  // alone, and empty with --report and --check-update.
  std::string text;
  if (!report) {
    text = "All downloads successfully completed";
  } else if (!checkUpdate) {
    text = "Acquisition report successfully completed";
  }
  // The systems-list tool runs only for --check-update without --report. It gets the download
  // directory, the log directory and the systems-list path, with at most 600 seconds. Only a
  // failure to start is logged, and no outcome of the tool changes the returned code.
  if (!report && isOptionSet("--check-update")) {
    NORXZPK20::TProcessRequest morvex;
    morvex.program = NORXZPK20::TOSSpecific::GetCurrentDir() + "/Morvex.exe";
    morvex.args = {localDirectory, config->getLogDir(), SystemsListRelativePath()};
    morvex.timeLimitSeconds = 600;
    NORXZPK20::TProcessResult result = NORXZPK20::TOSSpecific::RunProcess(morvex);
    if (result.outcome == NORXZPK20::TProcessResult::Outcome::kNotStarted) {
      config->log(1, "AcquisitionController::runAcquisition() the systems-list tool did not start: " + result.error);
    }
  }
  postUIMessage(ControllerId::kAcquisition, UIMessage::kFinished, text, 0);
  return r;
}

void AcquisitionController::logReturnCode(int code) {
  config->log(2, "AcquisitionController::logReturnCode() " + getReturnCodeText(code));
}

// ---- menus --------------------------------------------------------------------

void AcquisitionController::onInput(Menu* menu) {
  // The base class sees every answer first. Answers are then routed by menu type, and entry menus
  // also by result id, since the machine-type prompt and the proxy prompt are both entry menus.
  QLXController::onInput(menu);
  if (menu == nullptr) return;
  switch (menu->getType()) {
    case Menu::kSelection:
      onOperationChosen(menu);
      break;
    case Menu::kEntry:
      if (menu->getResult() == kMachineTypeMenuId) {
        // The flag is inverted here: when Start asked for machine types because only systems were
        // given, an empty answer runs the acquisition rather than opening the OS menu.
        onMachineTypeEntered(menu, !machineTypePromptFromStart);
      } else if (menu->getResult() == kProxyMenuId) {
        onProxyCredentials(menu);
      }
      break;
    case Menu::kAuthentication:
      if (menu->getResult() == kProxyMenuId) onProxyCredentials(menu);
      break;
    case Menu::kList:
      onOperatingSystemsChosen(menu);
      break;
    default:
      break;
  }
}

void AcquisitionController::showOperationMenu() {
  auto menu = createMenu(Menu::kSelection, "",
                         std::string("Select the number to acquire updates for.") + "\r\n" +
                             "Select the item number to toggle acquire [*] or not acquire [ ]");
  auto* selection = static_cast<SelectionMenu*>(menu.get());
  selection->setOptions({"QLPKs", "Latest updates"});
  // Item 0 or 1 is preselected from latest, and onOperationChosen maps the chosen index back onto
  // latest.
  selection->setSelection(latest ? 1 : 0);
  menu->setResult(kOperationMenuId);
  postMenu(ControllerId::kAcquisition, std::move(menu));
}

void AcquisitionController::onOperationChosen(Menu* menu) {
  // fixIds are cleared for any selection menu, before the result id is checked. The machine types
  // and systems are cleared only for the operation menu, so the new answers start from empty
  // lists.
  fixIds.clear();
  if (menu->getResult() != kOperationMenuId) return;
  machineTypes.clear();
  operatingSystems.clear();
  if (auto* selection = dynamic_cast<SelectionMenu*>(menu)) {
    if (selection->getSelection() == 0) latest = false;
    if (selection->getSelection() == 1) latest = true;
  }
  showMachineTypeMenu(kMachineTypePrompt);
}

void AcquisitionController::showMachineTypeMenu(const std::string& prompt) {
  auto menu = createMenu(Menu::kEntry, "", "");
  static_cast<EntryMenu*>(menu.get())->setPrompts({prompt});
  menu->setResult(kMachineTypeMenuId);
  postMenu(ControllerId::kAcquisition, std::move(menu));
}

void AcquisitionController::onMachineTypeEntered(Menu* menu, bool showOsMenuNext) {
  auto* entries = dynamic_cast<EntryMenu*>(menu);
  if (entries == nullptr) return;
  for (std::size_t i = 0; i < entries->getEntryCount(); ++i) {
    std::string v = entries->getEntry(i).second;
    // An empty entry ends the input. If nothing was entered, this system's machine type is taken;
    // then either the OS menu or the acquisition follows. Not reposting the prompt is what ends
    // the loop.
    if (v.empty()) {
      if (machineTypes.empty()) {
        std::string mt = systemMachineType();
        machineTypes.push_back(mt);
      }
      if (showOsMenuNext) {
        showOperatingSystemMenu();
      } else {
        runAcquisition();
      }
      continue;
    }
    std::string m;
    // "-DDDD" removes the first matching entry. An absent one is reported, and the list is left
    // unchanged.
    if (v[0] == '-') {
      std::string rest = v.substr(1);
      auto it = std::find(machineTypes.begin(), machineTypes.end(), rest);
      if (it != machineTypes.end()) {
        machineTypes.erase(it);
      } else {
        m = "The Current Machine-Type list does not include " + rest + "\r\n";
      }
    } else if (std::find(machineTypes.begin(), machineTypes.end(), v) != machineTypes.end()) {
      m = std::string("The Machine type has been added, please try again.") + "\r\n";
    } else {
      // The value is added, the whole list is validated, and the value is popped again if the
      // check fails, so an invalid value never stays in the list.
      machineTypes.push_back(v);
      if (!checkMachineTypes()) {
        machineTypes.pop_back();
        m = "Invalid machine type specified, must be a 4 digit number: " + v + "\r\n";
      }
    }
    // Every non-empty answer ends with the current list, such as "Current Machine-Type(s):
    // 7979,8000", and then the follow-up prompt is posted again.
    m += "Current Machine-Type(s): ";
    for (const std::string& mt : machineTypes) m += mt + ",";
    // Drops the trailing comma. With an empty list the text ends in a space, so nothing is
    // removed.
    if (!m.empty() && m.back() == ',') m.pop_back();
    postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint, m);
    showMachineTypeMenu(kMachineTypeMorePrompt);
  }
}

void AcquisitionController::showOperatingSystemMenu() {
  auto menu = createMenu(Menu::kList, "", "");
  auto* list = static_cast<ListMenu*>(menu.get());
  const auto& systems = menuSystems();
  // Without latest, the last item (OS independent update) is left out: 8 items instead of 9.
  std::size_t items = latest ? systems.size() : systems.size() - 1;
  for (std::size_t i = 0; i < items; ++i) list->addItem({{{"", systems[i].first}}});
  int os = config->getOSId();
  int preselect = -1;
  // The current OS id picks one item to preselect. Ids 101 to 110 select item 0; 201, 202, 203,
  // 205, 206 and 207 select items 1 to 6 in that order; 301 to 304 select item 7. Any other id
  // selects nothing.
  if (os >= 101 && os <= 110) preselect = 0;
  else if (os == 201) preselect = 1;
  else if (os == 202) preselect = 2;
  else if (os == 203) preselect = 3;
  else if (os == 205) preselect = 4;
  else if (os == 206) preselect = 5;
  else if (os == 207) preselect = 6;
  else if (os >= 301 && os <= 304) preselect = 7;
  if (preselect >= 0) list->setSelected(static_cast<std::size_t>(preselect), true);
  postMenu(ControllerId::kAcquisition, std::move(menu));
}

void AcquisitionController::onOperatingSystemsChosen(Menu* menu) {
  auto* list = dynamic_cast<ListMenu*>(menu);
  if (list == nullptr) return;
  const auto& systems = menuSystems();
  // Index i of the menu maps to menuSystems()[i], so each selected item adds its pair with
  // kArch32. The loop stops at the table end if the menu has more items. The acquisition runs
  // right after, with no further prompt.
  for (std::size_t i = 0; i < list->getItemCount() && i < systems.size(); ++i) {
    if (list->isSelected(i)) operatingSystems.emplace_back(systems[i].second, kArch32);
  }
  runAcquisition();
}
