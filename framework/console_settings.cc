/*
 * Copies from the configuration the few values the console thread reads: the first command, the
 * remote flag, whether lists need input, and the log location.
 */
#include "framework/console_settings.h"

#include "framework/configuration_model.h"

ConsoleSettings ConsoleSettings::FromConfiguration(const configurationModel& config) {
  ConsoleSettings settings;
  std::vector<std::string> commands = config.getCommands();
  if (!commands.empty()) settings.firstCommand = commands.front();
  settings.remoteOptionGiven = config.isRemoteOptionGiven();
  // Any one of four is enough: either spelling of unattended, or either spelling of the compare
  // command.
  settings.listsAnsweredByRun = config.isOptionGiven("--unattended") || config.isOptionGiven("-u") ||
                                config.isCommandGiven("co") || config.isCommandGiven("compare");
  settings.logDir = config.getLogDir();
  settings.logFilename = config.getLogFilename();
  return settings;
}
