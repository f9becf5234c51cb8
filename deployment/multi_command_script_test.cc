/*
 * Checks the splitter's cut points and blank handling, and the exact script text when pieces are
 * skipped. It also runs generated scripts with /bin/sh in a temporary directory to check the exit
 * code and which commands ran.
 */
#include "deployment/multi_command_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

using NORXZPK20::TOSSpecific;

TEST(MultiCommandLine, SplitsAtWhicheverSeparatorComesFirst) {
  // Cuts fall at ";", "&&", ";" and "&&" in turn. The empty fourth piece lies between ";" and "&&"
  // and follows ";", so only the third and fifth pieces are marked afterAnd.
  const std::vector<SubCommand> pieces = SplitMultiCommandLine("first; second && third  ;&&x");
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0].text, "first");
  EXPECT_EQ(pieces[1].text, "second ");  // only one leading blank goes; trailing ones stay
  EXPECT_EQ(pieces[2].text, "third  ");
  EXPECT_EQ(pieces[3].text, "");
  EXPECT_EQ(pieces[4].text, "x");
  EXPECT_FALSE(pieces[0].afterAnd);
  EXPECT_FALSE(pieces[1].afterAnd);
  EXPECT_TRUE(pieces[2].afterAnd);
  EXPECT_FALSE(pieces[3].afterAnd);
  EXPECT_TRUE(pieces[4].afterAnd);
}

TEST(MultiCommandLine, ScriptSkipsThePayloadNameAndEmptyPieces) {
  // The payload name, the name with one trailing blank and the " " piece (empty once its leading
  // blank goes) are dropped. That leaves two commands, var0 and var1.
  const std::string script = BuildMultiCommandScript("fw.sh", "fw.sh;fw.sh ; ./fw.sh -a; ;./fw.sh -b");
  EXPECT_EQ(script,
            "#!/bin/sh\ncd tmppkg\nchmod +x *\n"
            "./fw.sh -a\nvar0=$?\n"
            "./fw.sh -b\nvar1=$?\n"
            "cd ..\nrm -rf tmppkg\n"
            "if [ $var0 -eq 0 ] && [ $var1 -eq 0 ]\nthen\n\nexit 0\nelse\n"
            "for code in $var0 $var1\ndo\nif [ $code -ne 0 ]\nthen\nexit $code\nfi\ndone\nfi\n");
  EXPECT_EQ(BuildMultiCommandScript("fw.sh", "fw.sh; ;fw.sh "), "");
}

// The script as the shell runs it: exit codes and which commands ran.
TEST(MultiCommandLine, ScriptKeepsTheFirstFailureAndHonoursAnd) {
  struct Case {
    const char* line;
    int exitCode;
    const char* ran;  // marks the commands left in ran.txt
  } cases[] = {
      {"echo a >> ../ran.txt; echo b >> ../ran.txt", 0, "a\nb\n"},
      {"(exit 3); echo b >> ../ran.txt", 3, "b\n"},         // a later success does not hide it
      {"echo a >> ../ran.txt; (exit 4)", 4, "a\n"},
      {"(exit 5) && echo b >> ../ran.txt", 5, ""},           // "&&" stops after a failure
      {"(exit 6) && echo b >> ../ran.txt; echo c >> ../ran.txt", 6, "c\n"},
      {"(exit 7) && echo b >> ../ran.txt && echo c >> ../ran.txt", 7, ""},
      {"true && (exit 8); (exit 9)", 8, ""},
  };
  // In the last case var0 is 0, var1 is 8 and var2 is 9, and the exit loop stops at the first
  // non-zero code, 8.
  for (const Case& c : cases) {
    TempDir dir("multi_script");
    // The script changes into tmppkg, so the commands write to ../ran.txt in the temporary
    // directory. The test then checks that the script removed tmppkg.
    std::filesystem::create_directory(dir.path() + "/tmppkg");
    dir.Write("runmulti.sh", BuildMultiCommandScript("fw.sh", c.line));
    NORXZPK20::TProcessRequest request;
    request.program = "/bin/sh";
    request.args = {"runmulti.sh"};
    request.workingDir = dir.path();
    NORXZPK20::TProcessResult result = TOSSpecific::RunProcess(request);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.line;
    EXPECT_EQ(ReadFile(dir.path() + "/ran.txt"), c.ran) << c.line;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tmppkg")) << c.line;
  }
}

}  // namespace
