// The diagnostics menu: listing, running and looping tests, the tape
// read-write dialogue, and extended results. The fixture tests echo the
// parameter they are run with, so the result shows what the test was given.
#include <gtest/gtest.h>

#include "hkbcli/cli_test_support.h"

namespace hkbcli {
namespace {

// Separator printed under the test list, just before the "Enter Number (type x to exit): " prompt.
const std::string kDashes(98, '-');
// The diagnostics menu with its prompt, as printed each time it is shown; the tests look for it
// after other text to prove the menu came back.
const std::string kDiagMenu =
    "\nDiagnostics: \n\n"
    "1 - Enumerate Available Diagnostic Tests.\n"
    "2 - Execute Diagnostic Test.\n"
    "3 - Get Diagnostic Extend Results.\n"
    "4 - Quit to previous menu.\n\n"
    "Enter Number: ";

// Each test gets its own scratch directory, so the test list and tapeCap.tmp written by one test
// never reach another.
class Diagnostics : public ::testing::Test {
 protected:
  // Runs the script inside "Execute Diagnostic Test"; ends with x and quits.
  std::string Execute(const std::string& script) {
    // "2\n2\n" opens Diagnostics from the main menu and then Execute; after the script, "x" leaves
    // the test prompt, "4" quits Diagnostics and "5" quits the main menu. The capacity file is
    // always this fixture's tapeCap.tmp, whether or not a test wrote it.
    return Drive(dir_.Settings(), "2\n2\n" + script + "x\n4\n5\n", {}, dir_ / "tapeCap.tmp");
  }
  void TapeCapacity(const std::string& line) {
    // Only the first line of the file is read, so one line is all a test needs.
    NORXZPK20::TOSSpecific::WriteFileAtomic(dir_ / "tapeCap.tmp", line + "\n");
  }
  TScratch dir_;
};

TEST_F(Diagnostics, EnumerationListsTheTests) {
  // Each entry is "name | target | parameter".
  dir_.WriteTests({"Memory Test | System Memory | a", "CPU Test | cpu0 | b"});
  std::string out = Drive(dir_.Settings(), "2\n1\n4\n5\n");
  const std::string first = "1 Memory Test (System Memory)";
  // Two entries share a row, the first padded to column 50: "1 Memory Test (System Memory)" is 29
  // characters, so 21 spaces follow it before "2 CPU Test (cpu0)".
  EXPECT_NE(out.find(kDiagMenu + first + std::string(50 - first.size(), ' ') +
                     "2 CPU Test (cpu0)\n\n" + kDashes + "\n" + kDiagMenu),
            std::string::npos);
  // 0 is not on the menu, so the menu is shown again after the message.
  EXPECT_NE(Drive(dir_.Settings(), "2\n0\n4\n5\n").find("Invalid Option\n\n" + kDiagMenu),
            std::string::npos);
}

TEST_F(Diagnostics, RunAllEntryAndItsPadding) {
  // `entry` is the text expected just before the dashes: the end of the list with its "Run All
  // Tests" entry, numbered one past the last test.
  const struct {
    std::vector<std::string> tests;
    std::string entry;
  } cases[] = {
      {{}, std::string(50, ' ') + "No available Tests for this machine\n"},
      {{"A | t | p", "B | t | p", "C | t | p"}, "4 Run All Tests\n"},  // after "3 C (t)" + padding
      {{"A | t | p", "B | t | p", "C | t | p", "D | t | p"}, "2 B (t)\n3 C (t)" +
           std::string(43, ' ') + "4 D (t)\n" + std::string(50, ' ') + "5 Run All Tests\n"},
  };
  // Three tests leave "4 Run All Tests" in the second column; with four, "5 Run All Tests" starts
  // a new row after 50 spaces, and "3 C (t)" (7 characters) gets 43 spaces.
  for (const auto& c : cases) {
    // The list is rewritten for each case, and each run enumerates the tests afresh.
    dir_.WriteTests(c.tests);
    std::string out = Execute("");
    // Typing x at once prints a newline and brings back the diagnostics menu.
    EXPECT_NE(out.find(c.entry + kDashes + "\nEnter Number (type x to exit): \n" + kDiagMenu),
              std::string::npos) << c.entry;
  }
}

TEST_F(Diagnostics, BadChoicesAndLoopCounts) {
  dir_.WriteTests({"Memory Test | mem | p"});
  // With one test, the valid numbers are 1 and 2 (Run All). 0 and 3 are out of range, and "abc" is
  // no number. " x" is not the exit because of its leading space.
  for (const char* choice : {"0", "3", "abc", " x"}) {
    std::string out = Execute(std::string(choice) + "\n");
    EXPECT_NE(out.find("Enter Number (type x to exit): Invalid Test\n"), std::string::npos) << choice;
    EXPECT_EQ(out.find("Running"), std::string::npos);
  }
  // 0 and 26 lie just outside 1 to 25. After the message the test list is shown again.
  for (const char* loops : {"0", "26", "many", "-1"}) {
    std::string out = Execute("1\n" + std::string(loops) + "\n");
    EXPECT_NE(out.find("Number of Loops (1-25): Invalid Number\n1 Memory Test"), std::string::npos)
        << loops;
    EXPECT_EQ(out.find("Running"), std::string::npos);
  }
  // "1" picks the test, and two empty answers precede "2" loops. The last empty line answers
  // "Press Enter To Continue...".
  std::string out = Execute("1\n\n\n2\n\n");  // empty answers ask again
  EXPECT_EQ(Occurrences(out, "Number of Loops (1-25): "), 3u);
  EXPECT_NE(out.find("Running Memory Test for mem\nTest 2 of 2\nTest Result: PASSED\nnormal\n\n"
                     "Press Enter To Continue..."),
            std::string::npos);
}

TEST_F(Diagnostics, RunAllLoopsOnceOnlyTestsOnce) {
  dir_.WriteTests({"Memory Test | mem | p", "Tape RW Test | /dev/nst0 | LTO",
                   "BMC I2C Test | bus0 | p", "PCI I2C Test | bus1 | p"});
  TapeCapacity("/dev/nst0 : 1024|LTO-3");
  // "5" is Run All for four tests. "full" takes the whole cartridge, "y" confirms the overwrite,
  // "3" sets the loops and the empty line answers Press Enter.
  std::string out = Execute("5\nfull\ny\n3\n\n");
  // Run All asks for the tape size and its confirmation before the loop count. The note names both
  // once-only tests, and the loops start with the memory test.
  EXPECT_NE(out.find("5 Run All Tests\n" + kDashes + "\nEnter Number (type x to exit): "
                     "A tape quantity(MB) parameter is needed for all available Tape RW test\n"
                     "Enter the quantity of MB you want to test for tape /dev/nst0 (\"full\" is to "
                     "test the complete cartridge):RW test for tape /dev/nst0 will take "
                     "approximately 17 minutes and will overwrite any data on the tape media. Are "
                     "you sure you want to continue. Y/N?'Tape RW Test' & 'I2C Test' are involved "
                     "in all test.\n'Tape RW Test' & 'I2C Test' will only execute once, user still "
                     "can specify loops for the rest tests.\nNumber of Loops (1-25): "
                     "Running Memory Test for mem\nTest 1 of 3\n"),
            std::string::npos);
  // "full" of 1024 MB gives 1024 × 2048 = 2097152 blocks, which the fixture test echoes. 2097152 /
  // 122880 is 17.07, shown above as 17 minutes.
  EXPECT_NE(out.find("Running Tape RW Test for /dev/nst0\nTest 1 of 1\nTest Result: PASSED\n"
                     "LTO : Tape RW Test|0|2097152\n\n"),
            std::string::npos);
  // Over three loops, the memory test runs three times and the tape test once.
  EXPECT_EQ(Occurrences(out, "Running Memory Test"), 3u);
  EXPECT_EQ(Occurrences(out, "Running Tape RW Test"), 1u);
  EXPECT_EQ(Occurrences(out, "Running BMC I2C Test for bus0\nTest 1 of 1\n"), 1u);
  EXPECT_EQ(Occurrences(out, "Running BMC I2C Test"), 1u);
  // An I2C test that is not one of the once-only ones runs in every loop.
  EXPECT_NE(out.find("Running PCI I2C Test for bus1\nTest 3 of 3\n"), std::string::npos);
  EXPECT_NE(out.find("Running Memory Test for mem\nTest 3 of 3\nTest Result: PASSED\nnormal\n\n"),
            std::string::npos);
}

TEST_F(Diagnostics, RunAllWithoutTheDeclinedTapeTest) {
  // The tape test is listed first, so "4" below is Run All.
  dir_.WriteTests({"Tape RW Test | /dev/nst0 | LTO", "BMC I2C Test | bus0 | p", "Memory Test | m | p"});
  // Nothing after the bar still gives 1024 MB.
  TapeCapacity("/dev/nst0 : 1024|");
  // Declining with "n" drops the tape test from Run All. The loop count 2 then applies to the
  // rest.
  std::string out = Execute("4\nfull\nn\n2\n\n");
  // With the tape test declined, the note names only the I2C test.
  EXPECT_NE(out.find("Y/N?'I2C Test' is involved in all test.\n'I2C Test' will only execute once, "
                     "user still can specify loops for the rest tests.\nNumber of Loops (1-25): "),
            std::string::npos);
  EXPECT_EQ(out.find("Running Tape RW Test"), std::string::npos);
  EXPECT_EQ(Occurrences(out, "Running Memory Test"), 2u);
}

TEST_F(Diagnostics, OneTapeTestRunsOnceWithItsBlockCount) {
  dir_.WriteTests({"Tape RW Test | /dev/nst0 | LTO"});
  TapeCapacity("/dev/nst0 : 1024|");
  // 10 MB is 20480 blocks, and 20480 / 122880 rounds down to 0, shown as 1 minute. A single tape
  // test is never asked for loops.
  std::string out = Execute("1\n10\ny\n\n");
  EXPECT_NE(out.find("will take approximately 1 minutes and will overwrite any data on the tape "
                     "media. Are you sure you want to continue. Y/N?Running Tape RW Test for "
                     "/dev/nst0\nTest 1 of 1\nTest Result: PASSED\nLTO : Tape RW Test|0|20480\n\n"),
            std::string::npos);
  EXPECT_EQ(out.find("Number of Loops"), std::string::npos);
  // 5000 MB is more than the 1024 MB tape holds, so the whole capacity is used. The upper-case "Y"
  // is accepted too.
  out = Execute("1\n5000\nY\n\n");
  EXPECT_NE(out.find("LTO : Tape RW Test|0|2097152\n"), std::string::npos);
}

TEST_F(Diagnostics, OnlyAnExplicitYesOverwritesTheTape) {
  dir_.WriteTests({"Tape RW Test | /dev/nst0 | LTO"});
  TapeCapacity("/dev/nst0 : 1024|");
  // "\ny\n" shows that an empty answer followed by "y" still runs the test. "yes" and "ok" do not
  // run it.
  const struct {
    const char* answers;
    bool runs;
  } cases[] = {{"y\n", true},   {"Y\n", true},    {"\ny\n", true}, {"n\n", false},
               {"N\n", false},  {"yes\n", false}, {"ok\n", false}, {"\n\n", false}};
  for (const auto& c : cases) {
    // Runs that happen get one more empty line for the Press Enter after the result.
    std::string out = Execute(std::string("1\nfull\n") + c.answers + (c.runs ? "\n" : ""));
    EXPECT_EQ(out.find("Running Tape RW Test") != std::string::npos, c.runs) << c.answers;
  }
}

TEST_F(Diagnostics, NoMediumRefusesTheTapeTest) {
  dir_.WriteTests({"Tape RW Test | /dev/nst0 | LTO", "Memory Test | m | p"});
  // nullptr leaves the fixture without a capacity file. The other lines name another tape, give 0
  // MB or lack " : ", so each yields 0 MB.
  const char* lines[] = {nullptr, "/dev/nst1 : 1024|", "/dev/nst0 : 0|", "/dev/nst0 1024"};
  for (const char* line : lines) {
    if (line) TapeCapacity(line);
    // The refusal comes as soon as the tape test is chosen, before any size question, and the list
    // is shown again.
    std::string out = Execute("1\n");
    EXPECT_NE(out.find("Enter Number (type x to exit): \nNo medium or not support RW test in "
                       "/dev/nst0. Please check again.\n1 Tape RW Test"),
              std::string::npos) << (line ? line : "no file");
    EXPECT_EQ(out.find("Running"), std::string::npos);
  }
}

TEST_F(Diagnostics, ExtendedResultsOfTheLastRun) {
  dir_.WriteTests({"Memory Test | mem | p", "CPU Test | cpu | q"});
  // Step by step: open Diagnostics and Extended Results, ask for test 1 (no run yet), press Enter,
  // then ask for 3 (only two tests exist) and type x. Next, Execute test 1 once, press Enter and
  // type x. Finally, Extended Results for test 1, press Enter, x, then quit both menus.
  std::string out = Drive(dir_.Settings(), "2\n3\n1\n\n3\nx\n2\n1\n1\n\nx\n3\n1\n\nx\n4\n5\n");
  EXPECT_NE(out.find("\n" + kDashes + "\nEnter Number (type x to exit): No results for this test "
                     "yet: run it first.\n\nPress Enter To Continue..."),
            std::string::npos);
  EXPECT_NE(out.find("Enter Number (type x to exit): Invalid Test\n"), std::string::npos);  // 3 of 2
  // Extended results show the test, its target, the parameter it was run with, the result and its
  // output.
  EXPECT_NE(out.find("Test: Memory Test\nTarget: mem\nParameter: normal\n"), std::string::npos);
  EXPECT_NE(out.find("Result: PASSED\nOutput:\nnormal\n\n\nPress Enter To Continue..."),
            std::string::npos);
}

}  // namespace
}  // namespace hkbcli
