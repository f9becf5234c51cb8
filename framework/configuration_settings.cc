// Run settings kept in the configuration: log directory and file, machine
// facts, update-pack directories and their validation, the block list, the
// installer's own update id, the event-log source and bootable arguments.
#include <boost/algorithm/string/trim.hpp>

#include <iostream>

#include "framework/configuration_model.h"
#include "platform/text/text.h"
#include "platform/tables/platform_names.h"
#include "framework/update_id_file.h"
#include "base/qlpk_validator.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::ILogger;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;
using NORXZPK20::TZPKException;

void configurationModel::setLogFilename(const std::string& path) {
  NORXZPK20::TZPKStatusCode status = NORXZPK20::TZPKStatusCode::kFileError;
  try {
    status = TRootObject::GetCoreLogger()->SetOutputFile(path);
  } catch (const TZPKException&) {
  }
  if (!status.IsSuccess()) {
    // The log keeps its entries in memory; no text may name a file that
    // does not exist.
    logPath.clear();
    return;
  }
  logPath = path;
  log(4, "configurationModel::setLogFilename(): Log=" + path);
}

void configurationModel::log(int level, const std::string& text, int kind) const {
  ILogger* logger = TRootObject::GetCoreLogger();
  if (kind == 1) {
    logger->Log(level, text);
  } else {
    logger->LogSecondary(level, text);
  }
}

std::string configurationModel::getEnvironmentVariable(const std::string& name) {
  return TOSSpecific::GetEnv(name).value_or("");
}

std::string configurationModel::getMachineType() const {
  return mtm.size() >= 5 ? mtm.substr(0, 4) : mtm;
}

std::string configurationModel::getOSName() const { return getOSTypeName(osId); }

std::string configurationModel::getArchName() const { return getArchTypeName(architecture); }

bool configurationModel::processQLPKPathsIfNeeded() {
  if (commands.empty()) return false;
  for (const char* word : {"ac", "acquire", "bo", "bootable"}) {
    if (isCommandGiven(word)) return false;
  }
  return processQLPKPaths();
}

bool configurationModel::processQLPKPaths() {
  std::vector<std::string> directories;
  for (const char* name : {"-l", "--local"}) {
    int index = findArgument(name, options);
    if (index < 0) continue;
    const std::string& option = options[index];
    std::string separator = getSeparator(name);
    size_t at = separator.empty() ? std::string::npos : option.find(separator);
    if (at == std::string::npos) {
      log(4, "configurationModel::processQLPKPaths():  ERROR: -l given without supporting arguments");
      continue;
    }
    std::string path = option.substr(at + separator.size());
    directories.push_back(path);
    log(4, "configurationModel::processQLPKPaths():  QLPK path given:  " + path + "\n");
  }

  qlpkValidator = std::make_unique<QLPKValidator>(directories);
  qlpkValidator->setSystemInfo(mtm.substr(0, 4), osId == 304 ? "302" : std::to_string(osId),
                               std::to_string(architecture));
  int mode = QLPKValidator::kDescriptor;
  if (isOptionGiven("--latest") || isOptionGiven("-L") || isOptionGiven("--noqlpk")) {
    mode = QLPKValidator::kLatestOnly;
  } else if (isOptionGiven("--tui") || TOSSpecific::GetEnv("QLPKI_BOOTABLE")) {
    mode = QLPKValidator::kDescriptorOrLatest;
  }
  if (!qlpkValidator->validate(mode)) return false;
  // A second validation (the remote step's, for the remote machine) replaces
  // the paths of the first.
  qlpkPaths = qlpkValidator->getValidPaths();
  return true;
}

std::string configurationModel::getQLPKError() const {
  bool localPackCommand = false;
  for (const char* word : {"co", "compare", "up", "update"}) {
    localPackCommand = localPackCommand || isCommandGiven(word);
  }
  if (!localPackCommand || isRemoteOptionGiven() || !qlpkValidator) return {};
  std::string errors = qlpkValidator->getErrorString();
  return errors.empty() ? errors : "Could not find a QLPK in the following locations: " + errors;
}

std::string configurationModel::getQLPKDirectory() const {
  const std::string current = "." + TOSSpecific::kFileSeparator;
  if (qlpkPaths.empty()) return current;
  const std::string& path = qlpkPaths.front();
  if (!QLPKValidator::namesXmlFile(path)) return path;
  size_t cut = path.rfind(TOSSpecific::kFileSeparator);
  return cut == std::string::npos ? current : path.substr(0, cut + TOSSpecific::kFileSeparator.size());
}

std::vector<std::string> configurationModel::getBlacklist() const {
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader("blacklist.dat", true);
  } catch (const TZPKException&) {
    return {};
  }
  // Blanks around an entry are not part of the machine type, and an empty
  // entry (as after a final ",") would block a machine whose type is unknown.
  std::vector<std::string> machineTypes;
  for (std::string entry : splitAtComma(text)) {
    boost::algorithm::trim(entry);
    if (!entry.empty()) machineTypes.push_back(entry);
  }
  return machineTypes;
}

std::string configurationModel::getQLXiteUpdateID() {
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader("QLXite_UPDATEID.dat", false);
  } catch (const TZPKException&) {
    log(4, "configurationModel::getQLXiteUpdateID():  QLXite_UPDATEID.dat file not found!\n");
    std::cout << "QLXite_UPDATEID.dat file not found!\n" << std::flush;
    return "";
  }
  updateId = selectUpdateId(NORXZPK20::SplitLines(text), osId, architecture, updateId);
  return updateId;
}

// This system has no event log: the source is not registered and nothing is
// written to the registry; the log says so.
void configurationModel::registerEventSource() const {
  log(4, "configurationModel::registerEventSource(): no event log on this system; the source "
         "APPLICATION\\QLPK is not registered.");
}

void configurationModel::collectBootableArguments(const std::vector<std::string>& arguments) {
  for (size_t i = 2; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    size_t equals = argument.find('=', 1);
    if (argument.compare(0, 7, "--local") != 0 && equals != std::string::npos) {
      argument = argument.substr(0, equals + 1) + '"' + argument.substr(equals + 1) + '"';
    }
    bootableArguments += argument + " ";
  }
}
