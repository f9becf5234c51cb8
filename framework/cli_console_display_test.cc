/*
 * Checks the installer's console display by feeding it scripted input through a string stream,
 * then reading back what it printed, what it logged and what it posted to the UI thread. The
 * Console fixture builds its settings from a command line, so the same menu can be tried both in
 * an interactive run and in runs that answer lists themselves. The cases cover list toggling,
 * quitting and end of input, selection ranges, the entry, yes/no and credential answers, data
 * objects, wrapping and, in a forked child on a pseudo-terminal, that a typed password is masked
 * on screen.
 */
#include "framework/cli_console_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "platform/testing/recording_logger.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_thread.h"
#include "platform/console/fake_console.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A display on scripted streams for a run with the given arguments.
struct Console {
  // Members are built in declaration order. That order makes arguments exist before config reads
  // arguments.data(), and puts display last so the stream, console and logger it refers to are
  // already built.
  Console(std::vector<const char*> args, const std::string& typed)
      : arguments(std::move(args)),
        config(static_cast<int>(arguments.size()), arguments.data()),
        thread(),
        in(typed),
        display(ConsoleSettings::FromConfiguration(config), in, out, console, &logger) {}

  // The exit code of the exit reply the display posted, or -1 when none.
  int exitReplyCode() {
    // Only the first outgoing reply is inspected. A missing reply, one for another controller or
    // one of another kind all give -1.
    std::unique_ptr<UIReply> reply = thread.getNextOutgoingMessage();
    if (!reply || reply->getTarget() != ControllerId::kMain || reply->getKind() != UIReply::kExit) {
      return -1;
    }
    return reply->getReturnCode();
  }

  // Kept alive for the whole test because config was given pointers into this vector.
  std::vector<const char*> arguments;
  configurationModel config;
  IUIThread thread;
  std::istringstream in;
  std::ostringstream out;
  FakeConsole console;
  RecordingLogger logger;
  CLIConsoleDisplay display;
};

// The first field group holds the name, which the list shows as the headline, together with the
// version. The second group holds details, which the list prints after a blank line.
MenuItem row(const std::string& name, const std::string& version) {
  return {{{"Name", name}, {"Version", version}}, {{"Severity", "Critical"}, {"Reboot", "Yes"}}};
}

// Only the first item starts selected, so selectionFlags gives "*  " before any answer.
std::unique_ptr<ListMenu> threeUpdates() {
  auto menu = std::make_unique<ListMenu>(Menu::kList, "Updates", "");
  menu->addItem(row("BMC firmware", "1.10"));
  menu->addItem(row("RAID driver", "2.0"));
  menu->addItem(row("NIC firmware", "3.1"));
  menu->setSelected(0, true);
  return menu;
}

// One character per item, '*' for selected and ' ' for not; threeUpdates as built gives "*  ".
std::string selectionFlags(const ListMenu& menu) {
  std::string flags;
  for (size_t i = 0; i < menu.getItemCount(); ++i) flags += menu.isSelected(i) ? '*' : ' ';
  return flags;
}

TEST(CLIConsoleDisplay, ListMenuTogglesItemsOnlyForNumbersInRange) {
  struct Case {
    std::string typed;
    std::string flags;  // selection after the answers and a final "a"
  };
  // Each case starts from "*  ". For example, "2" toggles the second item to give "** ", "1"
  // clears the first to give "   ", and "0003" is read as 3 and toggles the third to give "* *".
  const Case cases[] = {
      {"2\n", "** "},
      {"1\n", "   "},
      {"F\n", "***"},         // upper case acts as "f": select all
      {"f\nf\n", "   "},      // the second "f" deselects all
      {"0\n99\n", "*  "},     // out of range: nothing toggled
      {"-1\n\n", "*  "},  // not a number: warning, the empty line discarded
      {"99999999999999999999999999\n", "*  "},
      {"0003\n", "* *"},
      {"zz\nignored\n", "*  "},  // invalid answer: warning, one word discarded
  };
  for (const Case& c : cases) {
    // A trailing "a" is appended so every case ends by accepting; without it, end of input would
    // quit and post an exit reply.
    Console console({"qlpki_cli", "update"}, c.typed + "a\n");
    auto menu = threeUpdates();
    // The display hands back the very menu it was given, now holding the answers.
    EXPECT_EQ(console.display.displayMenu(menu.get(), console.thread), menu.get());
    EXPECT_EQ(selectionFlags(*menu), c.flags) << c.typed;
    EXPECT_EQ(console.exitReplyCode(), -1) << "accepting does not end the run";
  }
}

TEST(CLIConsoleDisplay, ListMenuShowsRowsDetailsAndPrompt) {
  // The input toggles item 3, presses Enter to get the full list back, gives an invalid answer,
  // presses Enter to dismiss its warning, then accepts.
  Console console({"qlpki_cli", "update"}, "3\n\nzz\n\na\n");
  auto menu = threeUpdates();
  console.display.displayMenu(menu.get(), console.thread);
  const std::string out = console.out.str();
  EXPECT_THAT(out, HasSubstr("\n(1) [*] BMC firmware\n"
                             "\tVersion           : 1.10\n\n"
                             "\tSeverity          : Critical\n"
                             "\tReboot            : Yes\n\n"
                             "(2) [ ] RAID driver\n"));
  // After a toggle only the headlines are shown, with the way back.
  EXPECT_THAT(out, HasSubstr("\n(1) [*] BMC firmware\n(2) [ ] RAID driver\n(3) [*] NIC firmware\n"
                             "\nPress enter to show the full list again.\n"));
  // The range in the prompt follows the item count: three items give "1-3".
  EXPECT_THAT(out, HasSubstr("Legend:\nType the item number to toggle selected [*] or not "
                             "selected [ ]\nType 'a' to accept the menu\nType 'f' to select all "
                             "entries\nType 'q' to quit without processing the entries\n"
                             "[1-3,a,q,f]> "));
  EXPECT_THAT(out, HasSubstr("WARNING: Invalid Input, press 'return' to continue.\n"));
  // The recording logger must hold the selection before and after the answers at level 2, and the
  // chosen number at level 4.
  EXPECT_TRUE(console.logger.Has(2, "Initial selection menu:"));
  EXPECT_TRUE(console.logger.Has(2, "Final selection menu:"));
  EXPECT_TRUE(console.logger.Has(4, "CLIThread::DisplayListMenu() : User selected update :3"));
}

TEST(CLIConsoleDisplay, QuittingOrEndOfInputEndsTheRunWithCodeZero) {
  // Quitting in either case and end of input all post an exit reply with code 0. A valid answer
  // typed before end of input does not change this.
  for (const char* typed : {"q\n", "Q\n", "2\n", ""}) {  // "2" then end of input
    Console console({"qlpki_cli", "update"}, typed);
    auto menu = threeUpdates();
    EXPECT_EQ(console.display.displayMenu(menu.get(), console.thread), menu.get());
    EXPECT_EQ(console.exitReplyCode(), 0) << typed;
  }
  // A selection menu quits the same way, and it also prints "Quitting..." both for "q" and for end
  // of input.
  for (const char* typed : {"q\n", ""}) {
    Console console({"qlpki_cli", "acquire"}, typed);
    SelectionMenu menu(Menu::kSelection, "Machine type", "Choose one");
    menu.setOptions({"7979", "8888"});
    EXPECT_EQ(console.display.displayMenu(&menu, console.thread), &menu);
    EXPECT_EQ(console.exitReplyCode(), 0) << typed;
    EXPECT_THAT(console.out.str(), HasSubstr("\nQuitting...\n"));
  }
}

// "co" is a shortened compare. In all four runs the list answers itself: the fixed legend is
// shown, no prompt appears, the selection stays as built and no exit is posted.
TEST(CLIConsoleDisplay, ListsOfACompareOrAnUnattendedUpdateAreNotAsked) {
  const std::vector<std::vector<const char*>> runs = {
      {"qlpki_cli", "compare"}, {"qlpki_cli", "co"}, {"qlpki_cli", "update", "-u"},
      {"qlpki_cli", "update", "--unattended"}};
  for (const auto& args : runs) {
    Console console(args, "2\nq\n");
    auto menu = threeUpdates();
    EXPECT_EQ(console.display.displayMenu(menu.get(), console.thread), menu.get());
    EXPECT_EQ(selectionFlags(*menu), "*  ");
    // A get position of 0 proves that not one character of the typed "2\nq\n" was consumed.
    EXPECT_EQ(console.in.tellg(), 0) << "nothing was read";
    EXPECT_EQ(console.exitReplyCode(), -1);
    EXPECT_THAT(console.out.str(),
                HasSubstr("\nLegend:\n[*] - Update version is selected and will be installed\n"
                          "[ ] - Update version is deselected and will not be installed\n"));
    EXPECT_THAT(console.out.str(), Not(HasSubstr("[1-3,a,q,f]> ")));
  }
}

TEST(CLIConsoleDisplay, SelectionMenuTakesANumberInRange) {
  // With two options, "3" is out of range, "2x" is not all digits, the empty line and "0" are
  // rejected, then "2" selects the second option and "a" accepts.
  Console console({"qlpki_cli", "acquire"}, "3\n2x\n\n0\n2\na\n");
  SelectionMenu menu(Menu::kSelection, "Machine type", "Choose one");
  menu.setOptions({"7979", "8888"});
  console.display.displayMenu(&menu, console.thread);
  // The typed number is one-based and the stored selection is zero-based, so "2" becomes 1.
  EXPECT_EQ(menu.getSelection(), 1);
  const std::string out = console.out.str();
  EXPECT_THAT(out, HasSubstr("\nMachine type\n(1) [*] 7979\n(2) [ ] 8888\n\nChoose one\n"
                             "Enter the item number or 'a' to accept the selection\n"
                             "Enter 'q' to quit without making a selection: "));
  EXPECT_THAT(out, HasSubstr("\n3 is not a valid selection.\n"));
  EXPECT_THAT(out, HasSubstr("\n2x is not a valid selection.\n"));
  // An empty answer is echoed as nothing before the message, which leaves the line starting with a
  // blank.
  EXPECT_THAT(out, HasSubstr("\n is not a valid selection.\n"));
  EXPECT_THAT(out, HasSubstr("\n0 is not a valid selection.\n"));
  EXPECT_THAT(out, HasSubstr("(1) [ ] 7979\n(2) [*] 8888\n"));
  EXPECT_EQ(console.exitReplyCode(), -1);
}

TEST(CLIConsoleDisplay, EntryBooleanAndAuthenticationMenusStoreTheirAnswers) {
  {
    // Trailing blanks of an entry are kept. The third prompt meets end of input, so it gets "" and
    // the menu records that input ended.
    Console console({"qlpki_cli", "acquire"}, "proxy.example  \n8080\n");
    EntryMenu menu(Menu::kEntry, "Proxy", "");
    menu.setPrompts({"Address:", "Port:", "User:"});
    console.display.displayMenu(&menu, console.thread);
    EXPECT_EQ(menu.getEntry(0).second, "proxy.example  ");
    EXPECT_EQ(menu.getEntry(1).second, "8080");
    EXPECT_EQ(menu.getEntry(2).second, "");  // end of input
    EXPECT_TRUE(menu.inputEnded());
    // A string stream does not echo what was read, so the prompts run together on one line.
    EXPECT_EQ(console.out.str(), "\nProxy\nAddress: Port: User: ");
  }
  // Only a lone "y" or "Y" counts as YES. "yes", "n" and end of input all give NO.
  const std::pair<const char*, const char*> answers[] = {
      {"y\n", "YES"}, {"Y\n", "YES"}, {"yes\n", "NO"}, {"n\n", "NO"}, {"", "NO"}};
  for (const auto& [typed, value] : answers) {
    Console console({"qlpki_cli", "acquire"}, typed);
    BooleanMenu menu(Menu::kBoolean, "", "");
    menu.setPrompts({"Download anyway?"});
    console.display.displayMenu(&menu, console.thread);
    EXPECT_EQ(menu.getEntry(0).second, value) << typed;
    EXPECT_EQ(console.out.str(), "\nDownload anyway?\nType 'y' to continue or 'n' to quit:");
  }
  {
    // Only the first word of the user line, "admin", is kept. The password is read through the
    // console, and the fake console records the two switches made around that read.
    Console console({"qlpki_cli", "acquire"}, "admin rest\ns3cr3t\n");
    AuthenticationMenu menu(Menu::kAuthentication, "Proxy credentials", "");
    menu.setPrompts({"User:", "Password:"});
    console.display.displayMenu(&menu, console.thread);
    EXPECT_EQ(menu.getEntry(0).second, "admin");
    EXPECT_EQ(menu.getEntry(1).second, "s3cr3t");
    // The password is shown as one asterisk per typed character: six for "s3cr3t".
    EXPECT_EQ(console.out.str(), "\nProxy credentials\nUser: Password: ******\n");
    EXPECT_EQ(console.console.switches, "+-");
    EXPECT_FALSE(menu.inputEnded());
  }
  {
    // With no input at all, the credential menu still returns and records that input ended.
    Console console({"qlpki_cli", "cv"}, "");
    AuthenticationMenu menu(Menu::kAuthentication, "", "");
    menu.setPrompts({"Enter MM user name:", "Enter MM password:"});
    console.display.displayMenu(&menu, console.thread);
    EXPECT_TRUE(menu.inputEnded());
  }
}

TEST(CLIConsoleDisplay, DataObjectsAndUnknownMenus) {
  // A text object prints its detail as it is and not its text. Status items are numbered and list
  // every field as "key: value"; the item with only a name prints just its headline. A data object
  // of unknown kind 7 prints nothing.
  Console console({"qlpki_cli", "update"}, "");
  TextData text(Data::kText);
  text.setText("not shown");
  text.setDetail("shown as it is");
  console.display.displayData(&text);
  StatusData status(Data::kStatus);
  status.addItem(row("BMC firmware", "1.10"));
  status.addItem({{{"Name", "Alone"}}});
  console.display.displayData(&status);
  Data plain(7);
  console.display.displayData(&plain);
  EXPECT_EQ(console.out.str(),
            "shown as it is\n\n(1) BMC firmware\n\tName: BMC firmware\n\tVersion: 1.10\n"
            "\tSeverity: Critical\n\tReboot: Yes\n\n(2) Alone\n\n");

  Menu other(7, "title", "text");
  EXPECT_EQ(console.display.displayMenu(&other, console.thread), nullptr);
  // The menu's kind must match its class. A ListMenu labelled as an entry menu gets nullptr, just
  // as the unknown kind 7 does.
  ListMenu mislabelled(Menu::kEntry, "t", "");  // a type its class cannot serve
  EXPECT_EQ(console.display.displayMenu(&mislabelled, console.thread), nullptr);
}

// With 10 columns, "aaaa bbbbbb" would need 11, so the line breaks after "aaaa". "bbbbbb cc" needs
// 9 and stays whole.
TEST(CLIConsoleDisplay, WrapsToTheConsoleWidth) {
  Console console({"qlpki_cli", "update"}, "");
  console.console.size_ = {10, 25};
  EXPECT_EQ(console.display.wordWrap("aaaa bbbbbb cc"), "aaaa\nbbbbbb cc");
  console.console.size_ = {0, 0};  // unknown: 80 columns
  EXPECT_EQ(console.display.wordWrap("aaaa bbbbbb cc"), "aaaa bbbbbb cc");
}

// Reads what the terminal shows until `needle` appears or the time is up.
bool readUntil(int fd, std::string& shown, const std::string& needle) {
  // A ten-second limit makes a hung child fail the test instead of blocking it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{fd, POLLIN, 0};
    // A 100 ms poll lets the deadline be checked again; a timeout or an interrupted poll just
    // loops.
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file or a read error, for example after the child has closed its terminal, ends the
    // wait as a failure.
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(CLIConsoleDisplay, PasswordIsNotEchoedOnARealTerminal) {
  int master = -1;
  // forkpty gives the child the pseudo-terminal as its standard input and output, so
  // TerminalConsole works on a real terminal and the parent reads what it shows through master.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child asks for credentials on the terminal and reports by exit code.
    const char* args[] = {"qlpki_cli", "acquire"};
    configurationModel config(2, args);
    IUIThread thread;
    TerminalConsole terminal;
    RecordingLogger logger;
    CLIConsoleDisplay display(ConsoleSettings::FromConfiguration(config), std::cin, std::cout,
                              terminal, &logger);
    AuthenticationMenu menu(Menu::kAuthentication, "Remote credentials", "");
    menu.setPrompts({"User:", "Password:"});
    display.displayMenu(&menu, thread);
    std::cout << "\nDONE\n" << std::flush;
    bool ok = menu.getEntry(0).second == "admin" && menu.getEntry(1).second == "s3cr3t";
    // _exit leaves the forked child without running the parent's test teardown; the exit code
    // alone carries the result.
    _exit(ok ? 0 : 1);
  }
  std::string shown;
  ASSERT_TRUE(readUntil(master, shown, "User: ")) << shown;
  ASSERT_EQ(write(master, "admin\n", 6), 6);
  ASSERT_TRUE(readUntil(master, shown, "Password: ")) << shown;
  // The password ends with a carriage return, as a terminal's Enter key sends.
  ASSERT_EQ(write(master, "s3cr3t\r", 7), 7);
  EXPECT_TRUE(readUntil(master, shown, "DONE")) << shown;
  int status = 0;
  // The child is reaped before master is closed, so its exit status is available to check.
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "answers as typed";
  // The user name shows up because the terminal echoes it, while the password must appear only as
  // asterisks.
  EXPECT_THAT(shown, HasSubstr("admin"));  // the user name is echoed by the terminal
  EXPECT_THAT(shown, HasSubstr("Password: ******"));
  EXPECT_THAT(shown, Not(HasSubstr("s3cr3t")));
}

}  // namespace
