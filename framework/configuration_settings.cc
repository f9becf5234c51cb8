// Run settings kept in the configuration: log directory and file, machine
// facts, update-pack directories, bootable arguments.
#include "framework/configuration_model.h"
#include "framework/platform_names.h"
#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/root_object.h"

using NORXZPK20::ILogger;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;

void configurationModel::setLogFilename(const std::string& path) {
  TRootObject::GetCoreLogger()->SetOutputFile(path);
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

// The update-pack validator is not part of this build: no directory is
// validated, and so there is no validation error to report.
bool configurationModel::processQLPKPathsIfNeeded() {
  if (commands.empty()) return false;
  for (const char* word : {"ac", "acquire", "bo", "bootable"}) {
    if (isCommandGiven(word)) return false;
  }
  log(1, "configurationModel::processQLPKPaths():  the update-pack validation is not part of this build.");
  return false;
}

std::string configurationModel::getQLPKError() const { return {}; }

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
