/*
 * Runs the crash program as a child process for each way of ending and checks its end (signal and
 * exit code), its standard output, and the report file left in a fresh temporary directory. A
 * `MiniDumper` test fixture supplies the directory and reads it back. The last test checks the
 * one-name rule inside the test process itself, so the name stays set for the rest of that
 * process.
 */
#include "framework/minidumper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/zpkos/os_specific.h"
#include "platform/testing/temp_dir.h"

namespace {

using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using testing::HasSubstr;

const std::string kBanner =
    "\nAn error occured during the execution of ZPK, saving debugging information.";

class MiniDumperTest : public testing::Test {
 protected:

  // Runs the crash program; the sanitizers must leave the fatal signals to it.
  static TProcessResult runChild(const std::vector<std::string>& args) {
    TProcessRequest request;
    request.program = TOSSpecific::GetProgramDir() + "/qlpki_crash_child";
    request.args = args;
    request.timeLimitSeconds = 60;
    // The sanitizer options make the sanitizers leave these signals alone, so the handlers that
    // `enable` installs are the ones that run.
    request.environment = {
        {"ASAN_OPTIONS",
         "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
         "detect_leaks=0"},
        {"UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                          "handle_abort=0"}};
    return TOSSpecific::RunProcess(request);
  }

  std::string report(const std::string& name = "ZPK_Core") const {
    return TOSSpecific::CaptureFileLoader(dir_ + name + ".dmp", false);
  }
  std::vector<std::string> files() const { return TOSSpecific::ListDir(dir_); }

  TempDir tmp_{"minidumper"};
  // Ends with a slash because `enable` appends the file name directly.
  std::string dir_ = tmp_.path() + "/";
};

TEST_F(MiniDumperTest, FatalSignalWritesTheReportAndStillKillsTheProcess) {
  // A stale report sits under the same name; each run must replace it and leave it as the only
  // file.
  std::ofstream(dir_ + "ZPK_Core.dmp") << "report of an earlier crash\n";
  // The child faults at address 16, which appears as 0x10 in the report; abort shows up as an
  // "abort+" frame in the backtrace.
  for (const auto& [how, signal, name, detail] :
       {std::tuple{"segv", SIGSEGV, "SIGSEGV", ", address 0x10\n"},
        std::tuple{"abort", SIGABRT, "SIGABRT", "(abort+"}}) {
    TProcessResult result = runChild({how, dir_});
    EXPECT_EQ(result.outcome, TProcessResult::Outcome::kSignaled) << how;
    // A death by signal is reported as 128 plus the signal; a SIGSEGV (11 on Linux) gives 139.
    EXPECT_EQ(result.exitCode, 128 + signal) << how;
    EXPECT_EQ(result.output, kBanner + "\nSaved debugging file to '" + dir_ + "ZPK_Core.dmp'");

    const std::string text = report();
    EXPECT_THAT(text, testing::StartsWith("Crash report of ZPK_Core\nCause: signal " +
                                          std::to_string(signal) + " (" + name + ")"));
    EXPECT_THAT(text, HasSubstr(detail));
    EXPECT_THAT(text, HasSubstr("\nBacktrace:\n"));
    EXPECT_THAT(text, HasSubstr("qlpki_crash_child("));  // a frame of the crashed program
    EXPECT_THAT(text, HasSubstr("\nMemory map:\n"));
    EXPECT_THAT(text, HasSubstr("[stack]"));
    EXPECT_EQ(files(), std::vector<std::string>{"ZPK_Core.dmp"});  // no temporary left
  }
}

// The child plants a symbolic link to "victim" at the temporary name. The report must replace the
// link instead of writing through it, and must come out as a regular file.
TEST_F(MiniDumperTest, PlantedLinkIsNotWrittenThroughAndTheModeIsExact) {
  std::ofstream(dir_ + "victim") << "precious\n";
  TProcessResult result = runChild({"planted-segv", dir_});
  EXPECT_EQ(result.exitCode, 128 + SIGSEGV);
  EXPECT_EQ(result.output, kBanner + "\nSaved debugging file to '" + dir_ + "ZPK_Core.dmp'");
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir_ + "victim", false), "precious\n");
  EXPECT_THAT(report(), testing::StartsWith("Crash report of ZPK_Core\n"));
  struct stat info {};
  ASSERT_EQ(lstat((dir_ + "ZPK_Core.dmp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // Under umask 000, 0644 shows that the mode is set exactly, not merely masked from a wider one.
  EXPECT_EQ(info.st_mode & 07777, 0644u);  // the child ran under umask 000
}

// An uncaught exception names its type and what() text as the cause; the SIGABRT that follows must
// not add a second report.
TEST_F(MiniDumperTest, UncaughtExceptionIsReportedWithItsText) {
  TProcessResult result = runChild({"throw", dir_, "Probe"});
  EXPECT_EQ(result.outcome, TProcessResult::Outcome::kSignaled);
  EXPECT_EQ(result.exitCode, 128 + SIGABRT);
  EXPECT_EQ(result.output, kBanner + "\nSaved debugging file to '" + dir_ + "Probe.dmp'");
  EXPECT_THAT(report("Probe"),
              HasSubstr("Cause: uncaught exception std::runtime_error: disk on fire\n"));
  EXPECT_EQ(files(), std::vector<std::string>{"Probe.dmp"});  // one report, not a second for SIGABRT

  std::filesystem::remove(dir_ + "Probe.dmp");
  // With no name argument, this run reports as ZPK_Core.dmp.
  result = runChild({"throw-int", dir_});
  EXPECT_EQ(result.exitCode, 128 + SIGABRT);
  EXPECT_THAT(report(), HasSubstr("Cause: uncaught exception int\n"));
}

// Enabling in a missing directory prints the failure line instead of the saved line, and creates
// no file.
TEST_F(MiniDumperTest, MissingDirectoryIsReportedAndCreatesNothing) {
  const std::string missing = dir_ + "no_such_dir/";
  TProcessResult result = runChild({"segv", missing});
  EXPECT_EQ(result.exitCode, 128 + SIGSEGV);
  EXPECT_EQ(result.output, kBanner + "\nFailed to create debugging file '" + missing +
                               "ZPK_Core.dmp'\n[Win32 Error: 2: No such file or directory]");
  EXPECT_TRUE(files().empty());
}

// A normal exit must neither print the banner nor leave a report.
TEST_F(MiniDumperTest, NormalEndWritesNothing) {
  TProcessResult result = runChild({"exit", dir_});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "done\n");
  EXPECT_TRUE(files().empty());
}

// A second MiniDumper throws even when it is given null.
TEST(MiniDumperName, MayBeSetOnlyOnce) {
  MiniDumper first("Probe");
  EXPECT_THROW(MiniDumper second(nullptr), std::logic_error);
}

}  // namespace
