/*
 * Tests TOSSpecific::SpawnProcess and RunProcess against real programs, mostly a helper child
 * built beside the test binary whose first argument picks a behaviour (args, exit, bytes, sleep,
 * env, pwd). The tests cover arguments passed without a shell, exit codes, how output is kept as a
 * head and a tail, and time limits that kill the program and its background children. They also
 * cover start failures and their reasons, environment additions, working directory, input and
 * output files, an inherited ignored SIGCHLD, standard error merging, and where a bare program
 * name is looked up.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {
namespace {

// The helper child sits in the same directory as the test program, so the tests do not depend on
// PATH.
std::string Child() { return TOSSpecific::GetProgramDir() + "/zpkos_spawn_child"; }

TEST(SpawnProcess, ArgumentsReachTheProgramLiterally) {
  // Each argument holds quoting, shell metacharacters, an empty string or a glob; any shell or
  // word splitting on the way would change or drop some of them.
  const std::vector<std::string> args = {
      "two words", "\"quoted\"", "it's", "a;b", "$(touch /tmp/zpk_spawn_injected)",
      "x & y", "%PATH%", "`id`", "back\\slash", "", "*"};
  std::vector<std::string> all{"args"};
  all.insert(all.end(), args.begin(), args.end());
  std::string output;
  // In "args" mode the child prints each argument after the mode word on its own line, so the
  // expected text is the list joined with newlines.
  EXPECT_EQ(TOSSpecific::SpawnProcess(Child(), all, output, -1), 0);
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(output, expected);
  // The command substitution would have created this file if any argument had reached a shell.
  EXPECT_FALSE(std::filesystem::exists("/tmp/zpk_spawn_injected"));
}

TEST(SpawnProcess, ReturnsTheExitCode) {
  std::string output = "stale";
  // The codes go up to 255, the largest value an exit status can carry.
  for (int code : {0, 1, 3, 60, 255}) {
    EXPECT_EQ(TOSSpecific::SpawnProcess(Child(), {"exit", std::to_string(code)}, output, -1), code);
  }
  // The output ends empty because each call replaces it and "exit" mode prints nothing; appending
  // would leave "stale" in front.
  EXPECT_EQ(output, "");  // replaced, not appended
}

TEST(SpawnProcess, CapturesLargeOutputAndStderr) {
  // The size is more than three MiB plus an odd 17 bytes, so the output is larger than head and
  // tail together and does not end on a round boundary.
  const long size = 3 * 1024 * 1024 + 17;
  std::string output;
  ASSERT_EQ(TOSSpecific::SpawnProcess(Child(), {"bytes", std::to_string(size)}, output, 60), 0);
  // The head alone: what parsers read from the top.
  ASSERT_EQ(output.size(), TProcessResult::kKeptHead);
  // The head holds only the child's 'x' bytes; its final "done\n" lies beyond the head.
  EXPECT_EQ(output.find_first_not_of('x'), std::string::npos);

  TProcessRequest request;
  request.program = Child();
  request.args = {"bytes", std::to_string(size)};
  TProcessResult result = TOSSpecific::RunProcess(request);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.size(), TProcessResult::kKeptHead);
  ASSERT_EQ(result.outputTail.size(), TProcessResult::kKeptTail);
  // The child writes "done\n" after the bytes, so the tail must end with those 5 bytes.
  EXPECT_EQ(result.outputTail.substr(result.outputTail.size() - 5), "done\n");
  // Head, tail and dropped bytes together account for every byte written: size 'x' bytes plus the
  // 5 of "done\n", with none counted twice.
  EXPECT_EQ(result.droppedBytes + result.output.size() + result.outputTail.size(),
            static_cast<std::uint64_t>(size) + 5);

  request.args = {"bytes", "1000"};  // small output stays whole
  result = TOSSpecific::RunProcess(request);
  // 1000 bytes plus "done\n" fit in the head, so all 1005 bytes stay in the output and nothing
  // goes to the tail or is dropped.
  EXPECT_EQ(result.output, std::string(1000, 'x') + "done\n");
  EXPECT_TRUE(result.outputTail.empty());
  EXPECT_EQ(result.droppedBytes, 0u);
}

TEST(RunProcess, AChattyProgramUnderATimeLimitCostsBoundedMemory) {
  // `yes` writes faster than it is read: the deadline is looked at inside
  // the read loop, and only head and tail are kept.
  TProcessRequest request;
  request.program = "yes";
  request.timeLimitSeconds = 2;
  rusage before {};
  // Maximum RSS is in KiB on Linux; its growth and the elapsed time are only recorded, not
  // asserted.
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  TProcessResult result = TOSSpecific::RunProcess(request);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  rusage after {};
  getrusage(RUSAGE_SELF, &after);
  ::testing::Test::RecordProperty("elapsed_ms", static_cast<int>(elapsed.count()));
  ::testing::Test::RecordProperty("max_rss_growth_kb",
                                  static_cast<int>(after.ru_maxrss - before.ru_maxrss));
  std::cout << "yes under a 2 s limit: " << elapsed.count() << " ms, max RSS grew by "
            << after.ru_maxrss - before.ru_maxrss << " KiB, " << result.droppedBytes
            << " bytes dropped\n";
  // The run must end at the deadline even though `yes` never stops writing.
  EXPECT_EQ(result.outcome, TProcessResult::Outcome::kTimedOut);
  EXPECT_EQ(result.output.size(), TProcessResult::kKeptHead);
  EXPECT_LE(result.outputTail.size(), TProcessResult::kKeptTail);
  EXPECT_GT(result.droppedBytes, 0u);
  // The head starts at the first byte the program wrote.
  EXPECT_EQ(result.output.substr(0, 4), "y\ny\n");
}

TEST(RunProcess, BackgroundChildrenOfATimeLimitedToolEndWithIt) {
  TProcessRequest request;
  request.program = "/bin/sh";
  // The shell starts sleep in the background with its output detached, prints its pid and exits at
  // once.
  request.args = {"-c", "sleep 60 >/dev/null 2>&1 & echo $!"};
  request.timeLimitSeconds = 30;
  TProcessResult result = TOSSpecific::RunProcess(request);
  ASSERT_EQ(result.exitCode, 0);
  const pid_t background = std::atoi(result.output.c_str());
  ASSERT_GT(background, 0);
  // Gone, or a zombie that only waits to be reaped by whoever adopted it.
  auto ended = [background] {
    // Field 3 of /proc/<pid>/stat is the state letter; it follows the last ')' because the command
    // name in parentheses may itself hold ')'.
    std::ifstream stat("/proc/" + std::to_string(background) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    // An empty read means the process no longer exists.
    return text.empty() || (close != std::string::npos && text.compare(close, 4, ") Z ") == 0);
  };
  // The test polls for up to 100 × 20 ms = 2 s.
  for (int i = 0; i < 100 && !ended(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended());
  // The stray sleep is killed so it cannot outlive a failing test.
  if (!ended()) kill(background, SIGKILL);
}

TEST(SpawnProcess, TimeLimitKillsTheProgram) {
  auto start = std::chrono::steady_clock::now();
  std::string output;
  // On time-out SpawnProcess returns kSpawnTimedOut instead of an exit code.
  EXPECT_EQ(TOSSpecific::SpawnProcess(Child(), {"sleep", "30"}, output, 1),
            TOSSpecific::kSpawnTimedOut);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Ten seconds is far below the child's 30 s sleep, so passing shows that the 1 s limit cut it
  // short.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(output.find("woke"), std::string::npos);
}

TEST(SpawnProcess, ProgramThatCannotStart) {
  std::string output = "stale";
  // A program that cannot start yields kSpawnNotStarted and an emptied output.
  EXPECT_EQ(TOSSpecific::SpawnProcess("/nonexistent/program", {}, output, -1),
            TOSSpecific::kSpawnNotStarted);
  EXPECT_EQ(output, "");
  // The overload without an output parameter returns the captured output, which is empty when the
  // start fails.
  EXPECT_EQ(TOSSpecific::SpawnProcess("/nonexistent/program", {}, 5), "");
  TProcessRequest request;
  request.program = "/nonexistent/program";
  TProcessResult result = TOSSpecific::RunProcess(request);
  EXPECT_EQ(result.outcome, TProcessResult::Outcome::kNotStarted);
  // The error text names the program that failed to start.
  EXPECT_NE(result.error.find("/nonexistent/program"), std::string::npos);
}

TEST(SpawnProcess, OutputOnlyFormAndTrailingBlankOfTheProgram) {
  // A program path with a trailing blank still runs the child, and the output-only form returns
  // what it printed.
  EXPECT_EQ(TOSSpecific::SpawnProcess(Child() + " ", {"args", "x"}, 300), "x\n");
}

TEST(RunProcess, EnvironmentWorkingDirectoryAndOutputFile) {
  TempDir tmp("zpkcore_run");
  const std::string& dir = tmp.path();

  TProcessRequest request;
  request.program = Child();
  request.args = {"env", "FILE_MINIUNZIP_X64"};
  // Environment entries are added for the child only; "env" mode prints the value of the named
  // variable.
  request.environment = {{"FILE_MINIUNZIP_X64", "/opt/miniunz"}};
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "/opt/miniunz\n");

  request.args = {"pwd"};
  request.environment.clear();
  request.workingDir = dir;
  // With an output file, the output goes there and result.output stays empty.
  request.outputFile = dir + "/out.txt";
  TProcessResult result = TOSSpecific::RunProcess(request);
  EXPECT_EQ(result.outcome, TProcessResult::Outcome::kExited);
  EXPECT_EQ(result.output, "");
  // canonical() resolves symbolic links in the temporary path, since pwd reports the resolved
  // directory.
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir + "/out.txt", false),
            std::filesystem::canonical(dir).string() + "\n");
}

TEST(RunProcess, StandardInputFromAFile) {
  TempDir tmp("zpkcore_in");
  const std::string& dir = tmp.path();
  TOSSpecific::WriteFileAtomic(dir + "/answers.txt", "1\n2\n");

  TProcessRequest request;
  request.program = "cat";
  request.inputFile = dir + "/answers.txt";
  TProcessResult result = TOSSpecific::RunProcess(request);
  EXPECT_EQ(result.outcome, TProcessResult::Outcome::kExited);
  EXPECT_EQ(result.output, "1\n2\n");

  request.inputFile.clear();  // the default is an empty input, never the caller's terminal
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "");

  request.inputFile = dir + "/missing.txt";
  // A missing input file counts as a start failure, not as a run with empty input.
  EXPECT_EQ(TOSSpecific::RunProcess(request).outcome, TProcessResult::Outcome::kNotStarted);
}

// An ignored SIGCHLD (inherited through exec from whoever started us) makes
// the kernel reap children by itself; the run must still see the end.
TEST(RunProcess, FinishesWhenStartedWithSIGCHLDIgnored) {
  // The previous disposition is restored after each run, before the assertions, so a failure does
  // not leave SIGCHLD ignored.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The run is tried once with -1 and once with a 20 s limit, so both forms must see the child
  // end.
  for (int limit : {-1, 20}) {
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    TProcessRequest request;
    request.program = Child();
    request.args = {"exit", "7"};
    request.timeLimitSeconds = limit;
    auto start = std::chrono::steady_clock::now();
    TProcessResult result = TOSSpecific::RunProcess(request);
    // A hang waiting for a child the kernel already reaped shows up here as a failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(result.outcome, TProcessResult::Outcome::kExited) << limit << " " << result.error;
    EXPECT_EQ(result.exitCode, 7);
  }
}

TEST(RunProcess, StdoutOnlyLeavesStandardErrorOut) {
  TProcessRequest request;
  request.program = Child();
  request.args = {"bytes", "3"};
  // The child writes "done\n" to standard error, which is merged into the output by default.
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "xxxdone\n");
  request.stdoutOnly = true;
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "xxx");
}

TEST(RunProcess, BareNameIsFoundInTheWorkingDirectoryBeforePath) {
  TempDir dir;
  // This fake cat prints a marker, so the output shows which cat ran.
  dir.Write("cat", "#!/bin/sh\necho payload cat \"$@\"\n");
  chmod((dir / "cat").c_str(), 0755);
  dir.Write("readme", "plain text");
  TProcessRequest request;
  request.program = "cat";
  request.args = {"readme"};
  request.workingDir = dir.path();
  // A bare name is found in the working directory before PATH.
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "payload cat readme\n");
  request.workingDir.clear();  // without a working directory only PATH counts
  // The system cat from PATH reads the file through its full path.
  request.args = {dir / "readme"};
  EXPECT_EQ(TOSSpecific::RunProcess(request).output, "plain text");
}

TEST(RunProcess, AFailedStartSaysWhy) {
  TempDir dir;
  struct Case {
    TProcessRequest request;
    const char* reason;
  };
  TProcessRequest missingProgram;
  missingProgram.program = "no-such-installer.exe";
  missingProgram.workingDir = dir.path();
  TProcessRequest missingDir;
  missingDir.program = Child();
  missingDir.workingDir = dir / "gone";
  TProcessRequest missingInput;
  missingInput.program = Child();
  missingInput.inputFile = dir / "answers.txt";
  TProcessRequest notRunnable;
  // The script has no execute bit, so its start fails with "Permission denied".
  notRunnable.program = dir.Write("script.sh", "#!/bin/sh\n");
  for (const Case& c : {Case{missingProgram, "no-such-installer.exe: not found in "},
                        Case{missingDir, "working directory "},
                        Case{missingInput, "input file "},
                        Case{notRunnable, "Permission denied"}}) {
    TProcessResult result = TOSSpecific::RunProcess(c.request);
    EXPECT_EQ(result.outcome, TProcessResult::Outcome::kNotStarted) << c.reason;
    // Each start failure must carry its own reason in the error text.
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
  }
}

}  // namespace
}  // namespace NORXZPK20
