#pragma once
// The run's configuration: one object, built from the program arguments and
// shared by pointer with every controller and the console thread. After
// start-up only the main thread changes it.
//
// The command-line half (command words, options, command files, accepted
// options and every lookup) is in configuration_command_line.cc and
// configuration_lookup.cc; the argument check in configuration_arguments.cc;
// the help texts in configuration_help.cc; the run settings in
// configuration_settings.cc.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/qlpk_validator.h"
#include "framework/controller_lists.h"

struct SystemInfo;

class configurationModel {
 public:
  configurationModel(int argc, const char* const* argv);
  configurationModel(const configurationModel&) = delete;
  configurationModel& operator=(const configurationModel&) = delete;

  // ---- command line -------------------------------------------------------

  std::vector<std::string> getCommands() const { return commands; }
  std::vector<std::string> getOptions() const { return options; }
  // Every argument followed by a blank, and "\nCommand File: " + name when a
  // command file was named. Holds passwords in the clear: never log it.
  std::string getCommandLine() const { return commandLine; }
  // The same text with the value of every password option as "***".
  std::string getCommandLineForLog() const { return maskedCommandLine; }
  std::string getProgramPath() const { return argv0; }
  std::string getProgramName() const { return programName; }
  std::string getCommandFileError() const { return commandFileError; }
  ControllerOptionList getAcceptedOptions() const { return acceptedOptions; }
  int getAcceptedListCount() const { return acceptedListCount; }

  // True when `word` is exactly one of the command words.
  bool isCommandGiven(const std::string& word) const;
  // True when findArgument finds `name` among the options.
  bool isOptionGiven(const std::string& name) const;
  // True when one of the --remote options is given: the run works on a remote system.
  bool isRemoteOptionGiven() const;

  // Reads a command file into `out`: its blank-separated words, with quoted
  // blanks kept and the quotes removed. False (and the error text stored)
  // when the file is missing or unreadable.
  bool readCommandFile(std::string file, std::vector<std::string>& out);

  // When a command word is given and none matches the list's command words:
  // false, nothing changed. Otherwise the list's options join the accepted
  // options and the result is true.
  bool processControllerArguments(const ControllerOptionList& list);

  // The text before the first "=", else before the first blank, else whole.
  static std::string namePart(const std::string& option);
  // Index of the first entry whose name part equals `name` up to its first
  // "="; -1 when there is none.
  static int findArgument(const std::string& name, const std::vector<std::string>& list);
  // Index of the first pair whose name part equals the name part of `name`.
  static int findAcceptedArgument(const std::string& name, const ControllerOptionList& pairs);
  // Number of entries whose text up to the first "=" equals `name` up to its first "=".
  static int countArgument(const std::string& name, const std::vector<std::string>& list);
  // The accepted separator of exactly `name`; "" when it is not accepted.
  std::string getSeparator(const std::string& name) const;
  // The values of the option `name`: split at "," and trimmed, except for
  // -l/--local paths and password options, which are one value read whole.
  std::vector<std::string> getArgumentValues(const std::string& name) const;
  // The options whose name part is not accepted, in order.
  std::vector<std::string> getInvalidOptions() const;
  // The entries of `second` that findArgument does not find in `first`.
  static std::vector<std::string> subtractArguments(const std::vector<std::string>& first,
                                                    const std::vector<std::string>& second);
  // Pieces between delimiters; a leading delimiter is dropped, an empty rest
  // after the last one is not a piece; without a delimiter the whole text.
  static std::vector<std::string> tokenize(const std::string& text, const std::string& delimiter);
  static std::vector<std::string> splitAtComma(const std::string& text);
  // "--os none" (or "-o none") without -L/--latest adds "--latest".
  void processOSArgument();
  // True when the option's name part contains "password" (any case).
  static bool isPasswordOption(const std::string& option);

  // ---- argument check and help -------------------------------------------

  // All command-line errors; "" when there are none.
  std::string getErrors(bool allowNoCommand) const;
  // Loads the help topics of ./contexthelp.dat; a missing or unreadable file
  // leaves no topic. Cleans the program name (cleanProgramName) first.
  void loadContextHelp();
  // The help text of the command's topic and a newline, or
  // "\nHelp is not available\n" when that topic is not loaded.
  std::string printHelp() const;
  // The topic the help options or the command word ask for; "default" otherwise.
  std::string helpTopicName() const;
  std::vector<std::pair<std::string, std::string>> getHelpTopics() const { return helpTopics; }

  // ---- run settings ------------------------------------------------------

  // Directory of the log and result files, with a trailing separator.
  void setLogDir(const std::string& dir) { logDir = dir; }
  std::string getLogDir() const { return logDir; }
  // Names the core logger's file.
  void setLogFilename(const std::string& path);
  std::string getLogFilename() const { return logPath; }
  // Kind 1 logs a normal entry, any other kind output captured from a program.
  void log(int level, const std::string& text, int kind = 1) const;
  // The variable's value; "" when it is unset.
  static std::string getEnvironmentVariable(const std::string& name);

  void setMTM(const std::string& text) { mtm = text; }
  // The first 4 characters of the machine type-model (all when shorter than 5).
  std::string getMachineType() const;
  std::uint16_t getOSId() const { return osId; }
  void setOSId(std::uint16_t id) { osId = id; }
  std::uint16_t getArchitecture() const { return architecture; }
  void setArchitecture(std::uint16_t arch) { architecture = arch; }
  std::uint16_t getNodeCount() const { return nodeCount; }
  void setNodeCount(std::uint16_t count) { nodeCount = count; }
  std::string getOSName() const;
  std::string getArchName() const;
  SystemInfo* getSystemInfo() const { return systemInfo; }
  void setSystemInfo(SystemInfo* info) { systemInfo = info; }

  // Validates the update-pack directories when a command word other than
  // acquire or bootable is given; false otherwise.
  bool processQLPKPathsIfNeeded();
  // Validates the directories of -l and --local (the program directory when
  // none is given); true when each holds what the options ask for.
  bool processQLPKPaths();
  // The update-pack validation error of a local compare or update; "" otherwise.
  std::string getQLPKError() const;
  // The validated update-pack paths.
  std::vector<std::string> getQLPKList() const { return qlpkPaths; }
  // The directory of the first validated path ("./" when there is none).
  std::string getQLPKDirectory() const;
  std::string getBootableArguments() const { return bootableArguments; }

  // The machine types of ./blacklist.dat, trimmed; empty when it is missing.
  std::vector<std::string> getBlacklist() const;
  // The update id of the installer's own package for this OS from
  // ./QLXite_UPDATEID.dat; "" (and a notice) when the file is missing.
  std::string getQLXiteUpdateID();

 private:
  void parseArguments(const std::vector<std::string>& arguments);
  void mergeAcceptedOptions(const ControllerOptionList& list);
  void dropRepeatedOptions();
  void collectBootableArguments(const std::vector<std::string>& arguments);
  void registerEventSource() const;

  // command line
  std::vector<std::string> commands;
  std::vector<std::string> options;
  ControllerOptionList acceptedOptions;
  int acceptedListCount = 0;
  std::string programName;
  std::string commandFileError;
  std::string argv0;
  std::string commandLine;
  std::string maskedCommandLine;
  std::string bootableArguments;

  // help
  std::vector<std::pair<std::string, std::string>> helpTopics;

  // run settings
  std::string logDir;
  SystemInfo* systemInfo = nullptr;
  std::string mtm;
  std::uint16_t osId = 0;
  std::uint16_t architecture = 0;
  std::uint16_t nodeCount = 0;
  std::string updateId;
  std::vector<std::string> qlpkPaths;
  std::unique_ptr<QLPKValidator> qlpkValidator;
  std::string logPath;
};
