#pragma once
// Crash report of the process. Once enabled, a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) or an exception that no handler catches makes the
// process write a text report (the cause, a backtrace and the memory map) to
// directory + application name + ".dmp", tell so on standard output, and
// then end as it would have without the report (killed by that signal).

#include <string>

class MiniDumper {
 public:
  // Sets the application name of the report, "ZPK_Core" when null; a process
  // that builds no MiniDumper uses "ZPK_Core" too. The name may be set once
  // per process: a second MiniDumper throws std::logic_error.
  explicit MiniDumper(const char* applicationName = nullptr);

  // Installs the handlers for the report in `directory`, which must end with
  // a path separator (the file name follows it directly). Calling it again
  // moves the report to the new directory.
  static void enable(const std::string& directory);
};
