// The helper programs' command lines: --help prints the usage on stdout and
// exits 0; an unknown option prints it on stderr and exits 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/program_copy.h"
#include "platform/zpkos/os_specific.h"

namespace {

using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;

// Runs one helper with a single argument under a 30-second limit, passing stdoutOnly through so
// the test can tell stdout output from the full output.
TProcessResult runHelper(const std::string& program, const std::string& arg, bool stdoutOnly) {
  TProcessRequest request;
  request.program = program;
  request.args = {arg};
  request.stdoutOnly = stdoutOnly;
  request.timeLimitSeconds = 30;
  return TOSSpecific::RunProcess(request);
}

TEST(HelperPrograms, HelpOnStdoutAndUnknownOptionsWithTheUsageOnStderr) {
  // miniunz and cmpihost are taken from this program directory copy; the other two come from the
  // build directory.
  ProgramCopy copy("helper_usage");
  const std::string program = copy.programDir();
  const std::string binary = TOSSpecific::GetEnv("QLPKI_BINARY_DIR").value_or(".");
  struct Helper {
    std::string path;
    std::string usage;
  };
  // The usage text must match exactly, trailing newline included.
  const Helper helpers[] = {
      {program + "/miniunz", "usage: miniunz [-o] [-x] ARCHIVE [-d DIR]\n"},
      {program + "/cmpihost", "usage: cmpihost [--namespace=NS] LIBRARY [CLASS...]\n"},
      {binary + "/tools/qlpki_repogen",
       "usage: qlpki_repogen --key PRIVATE.pem SOURCE OUTPUT\n"
       "       qlpki_repogen --unsigned SOURCE OUTPUT\n"},
      {binary + "/tests/qlcv_simulated_chassis",
       "usage: qlcv_simulated_chassis --state=<file> --known-hosts=<file> [--port=<n>] [--journal=<file>]\n"},
  };
  for (const Helper& helper : helpers) {
    // Each failure below is tagged with the helper's path.
    SCOPED_TRACE(helper.path);
    TProcessResult help = runHelper(helper.path, "--help", true);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output, helper.usage);

    // With only stdout captured, an unknown option must print nothing there; the full run must
    // then name the option and repeat the usage.
    TProcessResult unknownStdout = runHelper(helper.path, "--no-such-option", true);
    EXPECT_EQ(unknownStdout.exitCode, 2);
    EXPECT_EQ(unknownStdout.output, "");
    TProcessResult unknown = runHelper(helper.path, "--no-such-option", false);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_THAT(unknown.output, HasSubstr("--no-such-option"));
    EXPECT_THAT(unknown.output, HasSubstr(helper.usage));
  }
}

}  // namespace
