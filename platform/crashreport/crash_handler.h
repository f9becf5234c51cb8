#pragma once
// The process's crash handler. Once installed, a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) or an exception that no handler catches
// makes the process print `announce`, write a text report (heading, the
// cause, a backtrace and the memory map) to `path`, print `saved` (or the
// failure text followed by "\n[Win32 Error: <errno>: <text>]"), and then end
// as it would have without the handler (killed by that signal). The report
// is written under a temporary name and renamed: it is complete or absent.

#include <string>

namespace NORXZPK20 {

struct TCrashReportTexts {
  std::string path;          // where the report goes
  std::string heading;       // first line of the report
  std::string announce;      // printed first
  std::string saved;         // printed when the report was written
  std::string createFailed;  // printed when the report file cannot be created
  std::string saveFailed;    // printed when writing or renaming it failed
};

// Installs (or re-targets) the handler; the texts are copied.
void InstallCrashHandler(const TCrashReportTexts& texts);

}  // namespace NORXZPK20
