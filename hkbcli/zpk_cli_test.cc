// The main menu, the data-collection menu, the option dialogue and the
// command line, driven with scripted answers.
#include "hkbcli/zpk_cli.h"

#include <gtest/gtest.h>

#include "hkbcli/cli_test_support.h"

namespace hkbcli {
namespace {

const std::string kMainMenu =
    "Orx ZPK Interactive.\n\n"
    "1 - Data Collection.\n"
    "2 - Diagnostics.\n"
    "3 - Copy Collected System Information to Local Media.\n"
    "4 - Send Collected System Information to Orx Server or Customized FTP server.\n"
    "5 - Quit and back to main menu.\n\n"
    "Enter Number: ";
const std::string kOEMMainMenu =
    "ZPK Interactive.\n\n"
    "1 - Data Collection.\n"
    "2 - Diagnostics.\n"
    "3 - Copy Collected System Information to Local Media.\n"
    "4 - Quit and back to main menu.\n\n"
    "Enter Number: ";
const std::string kDataMenu =
    "\nData Collection: \n\n"
    "1 - Collect System Information.\n"
    "2 - View Collected Results.\n"
    "      (Note: To exit viewer, type :q or ZZ then press enter)\n"
    "3 - Quit to previous menu.\n\n"
    "Enter Number: ";

TEST(MainMenu, NumberingWithAndWithoutTheOEMFlag) {
  TScratch dir;
  // Input left over after the quitting number is never read: the run ends there.
  EXPECT_EQ(Drive(dir.Settings(false), "5\n1\n"), kMainMenu);
  EXPECT_EQ(Drive(dir.Settings(false), "3\n5\n"), kMainMenu + kMainMenu);
  EXPECT_EQ(Drive(dir.Settings(true), "4\n1\n"), kOEMMainMenu);
  EXPECT_EQ(Drive(dir.Settings(true), "5\n4\n"), kOEMMainMenu + "Invalid Option\n\n" + kOEMMainMenu);
}

TEST(MainMenu, NumbersNotOfferedAreInvalid) {
  TScratch dir;
  const std::string out = Drive(dir.Settings(), "0\n6\n7\n8\n9\n10\n96\n100\nabc\n-1\n5\n");
  EXPECT_EQ(Occurrences(out, "Invalid Option\n\n" + kMainMenu), 10u);
}

TEST(MainMenu, TransferQuestion) {
  TScratch dir;
  // "y" (customised FTP) sends nothing; another answer is invalid.
  std::string out = Drive(dir.Settings(), "1\n1\nn\n3\n4\ny\n4\nq\n5\n");
  EXPECT_NE(out.find("Customize FTP to transfer?(y/n): " + kMainMenu), std::string::npos);
  EXPECT_NE(out.find("Customize FTP to transfer?(y/n): Invalid Option\n" + kMainMenu),
            std::string::npos);
  EXPECT_EQ(dir.Count("dest"), 0u);
  // "n" sends the collected file; an empty answer asks again.
  out = Drive(dir.Settings(), "4\n\nn\n5\n");
  EXPECT_NE(out.find("Customize FTP to transfer?(y/n): Customize FTP to transfer?(y/n): Sending "),
            std::string::npos);
  EXPECT_EQ(dir.Count("dest"), 1u);
}

TEST(MainMenu, HiddenPageInstanceAndClassEntries) {
  TScratch dir;
  std::string out = Drive(dir.Settings(), "97\nindex\n5\n");
  EXPECT_NE(out.find("Enter Page name: <!DOCTYPE html>"), std::string::npos);
  EXPECT_NE(out.find("</html>\n\n" + kMainMenu), std::string::npos);
  out = Drive(dir.Settings(), "98\n5\n");
  EXPECT_NE(out.find("Tezmor Instances\n<!DOCTYPE html>"), std::string::npos);
  out = Drive(dir.Settings(), "99\nORXSG_HostOperatingSystem\n5\n");
  EXPECT_NE(out.find("Enter Class name: ORXSG_HostOperatingSystem\n  "), std::string::npos);
  EXPECT_NE(out.find("  KernelName = Linux\n"), std::string::npos);
}

TEST(DataCollection, MenuAndQuestionAnswers) {
  TScratch dir;
  std::string out = Drive(dir.Settings(), "1\n2\n7\nq\n3\n5\n");
  EXPECT_EQ(out, kMainMenu + kDataMenu + "Only Available in Linux\n\n" + kDataMenu +
                     "Invalid Option\n\n" + kDataMenu + "Invalid Option\n\n" + kDataMenu + kMainMenu);

  out = Drive(dir.Settings(), "1\n1\nmaybe\n3\n5\n");
  EXPECT_NE(out.find("Customize Options\nY/N ? Invalid Option\n\n" + kDataMenu), std::string::npos);
  EXPECT_EQ(dir.Count("out"), 0u);

  out = Drive(dir.Settings(), "1\n1\nN\n3\n5\n");
  EXPECT_NE(out.find("Customize Options\nY/N ? Collecting System Information...\n"), std::string::npos);
  EXPECT_EQ(dir.Count("out"), 1u);
}

TEST(DataCollection, OptionDialogueRefusesUnknownWordsOnly) {
  TScratch dir;
  const std::string options =
      "\nOptions:\n"
      "-x         \tDo not create a compressed XML file.\n"
      "-v         \tCreate HTML output files.\n"
      "-dumpxml   \tWrite the ZPK .xml.gz file after each plugin runs.\n"
      "\nNote: All options must be separated with a comma (Example: -v,-dumpxml)\n"
      "\nEnter Options: ";
  std::string out = Drive(dir.Settings(), "1\n1\ny\n-bogus,-other\n-v,-dumpxml,-bogus\n3\n5\n");
  EXPECT_NE(out.find("Y/N ? " + options + "Invalid Option\n\n" + options +
                     "Collecting System Information...\n"),
            std::string::npos);
  // The whole list reaches the collection: HTML and dumps, the unknown word ignored.
  EXPECT_EQ(dir.Count("out"), 3u);

  TScratch hidden;
  Drive(hidden.Settings(), "1\n1\nY\ndebug\n3\n5\n");  // "debug" is accepted though not shown
  EXPECT_EQ(hidden.Count("out"), 2u);
}

TEST(CommandLine, FirstArgumentDecides) {
  const struct {
    std::vector<std::string> args;
    bool menu;
  } cases[] = {
      {{}, true}, {{"a"}, true}, {{"x"}, true}, {{"other"}, true}, {{"sol", "auto"}, true},
      {{"auto"}, false}, {{"auto", "sol"}, false},
  };
  for (const auto& c : cases) {
    TScratch dir;
    std::string out = Drive(dir.Settings(), "5\n", c.args);
    EXPECT_EQ(out.find(kMainMenu) == 0, c.menu) << testing::PrintToString(c.args);
    if (!c.menu) {  // the automation collected and sent, without any menu
      EXPECT_EQ(dir.Count("out"), 1u);
      EXPECT_EQ(dir.Count("dest"), 1u);
    }
  }
}

TEST(CommandLine, SerialConsoleReadsOnceMoreAfterAnEmptyAnswer) {
  TScratch dir;
  const std::string input = "1\n1\n\nmaybe\n3\n5\n";
  EXPECT_EQ(Occurrences(Drive(dir.Settings(), input, {"sol", "ignored"}), "Y/N ? "), 1u);
  EXPECT_EQ(Occurrences(Drive(dir.Settings(), input, {"other"}), "Y/N ? "), 2u);
}

TEST(EndOfInput, EndsTheProgramAtEveryPrompt) {
  TScratch dir;
  dir.WriteTests({"Memory Test | mem | p", "Tape RW Test | /dev/nst0 | LTO"});
  NORXZPK20::TOSSpecific::WriteFileAtomic(dir / "tapeCap.tmp", "/dev/nst0 : 1024|\n");
  // Each script stops at another prompt; Drive fails if Run does not return 0.
  const char* scripts[] = {
      "",                      // main menu
      "1\n",                   // data-collection menu
      "1\n1\n",                // Y/N ?
      "1\n1\ny\n",             // Enter Options
      "4\n",                   // transfer question
      "97\n", "99\n",          // page and class names
      "2\n",                   // diagnostics menu
      "2\n2\n",                // test number
      "2\n2\n1\n",             // number of loops
      "2\n2\n1\n1\n",          // press Enter
      "2\n2\n2\n",             // tape quantity
      "2\n2\n2\nfull\n",       // tape confirmation
      "2\n2\n3\n",             // run all: tape quantity
      "2\n3\n", "2\n3\n1\n",   // extended results: number, press Enter
  };
  for (const char* script : scripts) {
    std::string out = Drive(dir.Settings(), script, {}, dir / "tapeCap.tmp");
    EXPECT_EQ(out.back(), '\n') << script;
  }
}

}  // namespace
}  // namespace hkbcli
