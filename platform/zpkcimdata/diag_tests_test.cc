// The test list, one test run, and the diagnostic operations of the helper.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/zpkcimdata/cimdata_helper.h"
#include "platform/zpkcimdata/diag_test_list.h"
#include "platform/zpkcimdata/diag_test_run.h"
#include "platform/zpkcimdata/test_support.h"

namespace NORXZPK20 {
namespace {

TEST(DiagTestList, ParsesFieldsSkipsBadLinesAndResolvesPrograms) {
  TDiagTestList list = ParseDiagTestList(
      "# comment\n"
      "\n"
      " Memory Test | System Memory | 64 MB | zpkdiag | memory | 64 \n"
      "Echo|t|p|/bin/echo\n"
      "Sub|t|p|tools/check|a b|\n"
      "too | few | fields\n"
      "| no name | p | prog\n"
      "no program | t | p | \n",
      "/opt/prog");
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].name, "Memory Test");
  EXPECT_EQ(list.entries[0].Spec(), "Memory Test,System Memory,64 MB");
  EXPECT_EQ(list.entries[0].program, "/opt/prog/zpkdiag");
  EXPECT_EQ(list.entries[0].args, (std::vector<std::string>{"memory", "64"}));
  EXPECT_EQ(list.entries[1].program, "/bin/echo");
  EXPECT_TRUE(list.entries[1].args.empty());
  EXPECT_EQ(list.entries[2].program, "/opt/prog/tools/check");
  EXPECT_EQ(list.entries[2].args, (std::vector<std::string>{"a b", ""}));
  ASSERT_EQ(list.warnings.size(), 3u);
  EXPECT_NE(list.warnings[0].find("line 6"), std::string::npos);

  // A list file that cannot be read yields one warning, not an exception.
  EXPECT_EQ(LoadDiagTestList("/nonexistent/tests.lst", "/p").warnings.size(), 1u);
}

// Only an argument that is exactly "{target}" or "{parameter}" is replaced. "x{target}" and the
// shell-looking text reach the program unchanged, each as one argument.
TEST(DiagTestList, PlaceholdersReplaceWholeArgumentsOnly) {
  TDiagTestEntry entry{"Tape RW Test", "/dev/nst0", "LTO", "/bin/echo",
                       {"{target}", "{parameter}", "x{target}", "; rm -rf /"}};
  EXPECT_EQ(ExpandArguments(entry, "LTO : Tape RW Test|0|20480"),
            (std::vector<std::string>{"/dev/nst0", "LTO : Tape RW Test|0|20480", "x{target}",
                                      "; rm -rf /"}));
}

// echo prints "line one\nsummary normal", and the result line pairs the verdict with the last
// output line only. The extended text starts with Test, Target and Parameter, in that order.
TEST(RunDiagTest, ReportsEachOutcome) {
  TDiagTestEntry echo{"Echo", "dev", "p", "/bin/echo", {"line one\nsummary", "{parameter}"}};
  TDiagTestOutcome passed = RunDiagTest(echo, "normal", 30);
  EXPECT_EQ(passed.result, "Test Result: PASSED\nsummary normal");
  EXPECT_NE(passed.extended.find("Test: Echo\nTarget: dev\nParameter: normal\n"), std::string::npos);
  EXPECT_NE(passed.extended.find("Result: PASSED\nOutput:\nline one\nsummary normal\n"),
            std::string::npos);

  TDiagTestEntry failing{"F", "d", "p", "/bin/false", {}};
  EXPECT_EQ(RunDiagTest(failing, "normal", 30).result, "Test Result: FAILED (exit code 1)");

  TDiagTestEntry missing{"M", "d", "p", "/nonexistent/zpk_program", {}};
  // A program that cannot be started gives NOT RUN with a reason, so only the prefix is compared.
  EXPECT_EQ(RunDiagTest(missing, "normal", 30).result.rfind("Test Result: NOT RUN (", 0), 0u);

  // The one-second limit must stop the 20-second sleep. The 10-second bound shows that the child
  // was not waited for to its end.
  TDiagTestEntry slow{"S", "d", "p", "/bin/sleep", {"20"}};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunDiagTest(slow, "normal", 1).result, "Test Result: FAILED (no result after 1 seconds)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// sh -c receives "{parameter}" as $0, so the last line reads "summary checked". The output is
// 3000000 bytes of "y\n", one "\n" from the bare echo, and 16 bytes of summary line, 3000017 in
// all. Keeping 2 MiB of head and tail leaves 902865 bytes out, and the last 16 bytes prove that
// the tail survived.
TEST(RunDiagTest, AChattyTestKeepsHeadAndTailAndItsLastLine) {
  TDiagTestEntry chatty{"C", "d", "p", "/bin/sh",
                        {"-c", "yes | head -c 3000000; echo; echo summary \"$0\"", "{parameter}"}};
  TDiagTestOutcome outcome = RunDiagTest(chatty, "checked", 30);
  EXPECT_EQ(outcome.result, "Test Result: PASSED\nsummary checked");
  EXPECT_NE(outcome.extended.find("Output:\ny\ny\n"), std::string::npos);
  EXPECT_NE(outcome.extended.find("y\n[... " + std::to_string(3000000 + 1 + 16 - 2 * (1 << 20)) +
                                  " bytes of output left out ...]\n"),
            std::string::npos);
  EXPECT_LT(outcome.extended.size(), 2u * (1 << 20) + 1000);
  EXPECT_EQ(outcome.extended.substr(outcome.extended.size() - 16), "summary checked\n");
}

// The base directory does not exist, so only the fixture test list matters, and console output is
// captured in console_ for comparison.
class HelperDiagTests : public ::testing::Test {
 protected:
  HelperDiagTests() : helper_(Settings()) { helper_.SetConsole(console_); }
  static TCIMDataSettings Settings() {
    TCIMDataSettings settings = TCIMDataSettings::Defaults("/nonexistent");
    settings.testList = Fixture("diag_fixture.lst");
    return settings;
  }
  std::ostringstream console_;
  TCIMDataHelper helper_;
};

// Only the two tests whose program exists are listed, one "name|target|parameter" per line.
// ParseTests drops the appended malformed lines, and GetTestVector then equals the parsed list.
TEST_F(HelperDiagTests, OffersTheTestsWhoseProgramExists) {
  const std::string text = helper_.EnumerateDiagTests("normal", true);
  EXPECT_EQ(text, "Echo Test|device one|quick\nFailing Test|dev2|p2\n");
  std::vector<TDiagTestRecord> tests = helper_.ParseTests(text + "not|a record\n|||\n");
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[1], (TDiagTestRecord{"Failing Test", "dev2", "p2"}));
  EXPECT_EQ(helper_.GetTestVector(), tests);
}

// Each cell is padded to 50 columns: "1 A (t1)" is 8 characters plus 42 blanks. Two cells fit on a
// line, and an odd last cell is padded without a line end. The 66-character first cell of the wide
// case is longer than a column, so only one blank separates it from the next.
TEST_F(HelperDiagTests, ListsTwoTestsToALineInColumnsOf50) {
  helper_.ListTests({{"A", "t1", "p"}, {"B", "t2", "p"}, {"C", "t3", "p"}});
  EXPECT_EQ(console_.str(), "1 A (t1)" + std::string(42, ' ') + "2 B (t2)\n3 C (t3)" +
                                std::string(42, ' '));
  console_.str("");
  const std::string wide(60, 'W');
  helper_.ListTests({{wide, "t", "p"}, {"B", "t", "p"}});
  EXPECT_EQ(console_.str(), "1 " + wide + " (t) 2 B (t)\n");  // a long cell keeps one blank
}

// Tests are addressed by "name,target,parameter". Extended results exist only after a run, and
// ClearInstances forgets them again. A spec absent from the list gives its own NOT RUN reason.
TEST_F(HelperDiagTests, RunsATestAndKeepsItsExtendedResults) {
  const std::string spec = "Echo Test,device one,quick";
  EXPECT_EQ(helper_.GetExtendedResults(spec, true), "No results for this test yet: run it first.");
  EXPECT_EQ(helper_.ExecuteDiagTest(spec, "normal", true),
            "Test Result: PASSED\nchecked device one normal");
  EXPECT_NE(helper_.GetExtendedResults(spec, true).find("Output:\nchecked device one normal\n"),
            std::string::npos);
  EXPECT_EQ(helper_.ExecuteDiagTest("Failing Test,dev2,p2", "normal", true),
            "Test Result: FAILED (exit code 1)");
  EXPECT_EQ(helper_.ExecuteDiagTest("Missing Test,dev3,p3", "normal", true).rfind(
                "Test Result: NOT RUN", 0), 0u);
  EXPECT_EQ(helper_.ExecuteDiagTest("No Such Test,x,y", "normal", true),
            "Test Result: NOT RUN (no such test in the test list)");
  helper_.ClearInstances();
  EXPECT_EQ(helper_.GetExtendedResults(spec, true), "No results for this test yet: run it first.");
}

// Words are split at commas, blanks and leading dashes are stripped, and empty words are dropped,
// so "-,--," gives nothing. Letter case is kept.
TEST(ParseChoice, SplitsAtCommasAndDropsDashes) {
  TCIMDataHelper helper(TCIMDataSettings::Defaults("/p"));
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"-v,-dumpxml,", {"v", "dumpxml"}},
      {" -x , --debug ,,", {"x", "debug"}},
      {"v,", {"v"}},
      {"-,--,", {}},
      {"-V,verbose,", {"V", "verbose"}},
  };
  for (const auto& c : cases) EXPECT_EQ(helper.ParseChoice(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace NORXZPK20
