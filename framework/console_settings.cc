#include "framework/console_settings.h"

#include "framework/configuration_model.h"

namespace {

const char* const kRemoteOptions[] = {"--remote",      "--remote-user", "--remote-password-secure",
                                      "--remote-password", "--remote-dir", "--remote-semdestroy"};

}  // namespace

ConsoleSettings ConsoleSettings::FromConfiguration(const configurationModel& config) {
  ConsoleSettings settings;
  std::vector<std::string> commands = config.getCommands();
  if (!commands.empty()) settings.firstCommand = commands.front();
  for (const char* option : kRemoteOptions) {
    settings.remoteOptionGiven = settings.remoteOptionGiven || config.isOptionGiven(option);
  }
  settings.listsAnsweredByRun = config.isOptionGiven("--unattended") || config.isOptionGiven("-u") ||
                                config.isCommandGiven("co") || config.isCommandGiven("compare");
  settings.logDir = config.getLogDir();
  settings.logFilename = config.getLogFilename();
  return settings;
}
