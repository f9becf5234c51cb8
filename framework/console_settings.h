#pragma once
// What the console thread reads of the run's configuration, copied on the
// main thread before the console thread starts. The main thread goes on
// changing the configuration while steps run (the acquire step adds an
// option), so the console thread reads only this copy, never the
// configuration itself.

#include <string>

class configurationModel;

struct ConsoleSettings {
  std::string firstCommand;         // the first command word; "" without one
  bool remoteOptionGiven = false;   // one of the --remote options: the remote step list
  bool listsAnsweredByRun = false;  // --unattended, -u or a compare: no list waits for input
  std::string logDir;               // where common_result.xml goes
  std::string logFilename;          // the log file the console texts and result name

  static ConsoleSettings FromConfiguration(const configurationModel& config);
};
