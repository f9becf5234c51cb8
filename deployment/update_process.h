#pragma once
// How the update step starts outside programs (update payloads, package
// installers, the commands inside packages): with an argument vector, no
// time limit (killing a flash half-way is worse than waiting), standard
// input closed, and the update step's variables added to the child's
// environment only, never to the process's own.

#include <string>
#include <utility>
#include <vector>

using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

struct UpdateProcessResult {
  bool started = false;
  int exitCode = -1;   // the program's exit code when started; -1 otherwise
  std::string output;  // what it wrote to stdout and stderr, or why it did not start
};

// Runs `program` (trailing blanks and tabs trimmed; a name without "/" is
// looked up in the working directory, then in PATH) in `workingDir` (empty:
// the current directory) and waits for it.
UpdateProcessResult RunUpdateProcess(const std::string& program, const std::vector<std::string>& args,
                                     const ChildEnvironment& environment,
                                     const std::string& workingDir = "");
