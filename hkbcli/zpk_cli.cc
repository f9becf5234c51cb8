/*
 * Drives the hkbcli menus over one console and one output stream, leaving every real action to the
 * data helper. Run calls Dispatch, which either runs the helper's automation or enters MainMenu.
 * MainMenu loops over the data-collection menu, the diagnostics menu, the transfer question and
 * the unlisted entries 97 to 99. When the input ends, a TConsoleClosed reaches Run, which prints a
 * newline and still returns 0. The OEM flag, read once at construction, changes the title and
 * moves quit from 5 to 4.
 */
#include "hkbcli/zpk_cli.h"

#include <string_view>

namespace hkbcli {

namespace {
const char* const kInvalidOption = "Invalid Option\n\n";
}

TZpkCli::TZpkCli(NORXZPK20::TCIMDataHelper* helper, std::istream& in, std::ostream& out)
    : helper_(helper), console_(in, out), out_(out), oem_(helper->IsOEM()) {
  // The helper prints to the same stream as the menus, so its messages fall in order between them.
  helper_->SetConsole(out);
}

TZpkCli::~TZpkCli() { helper_->ClearInstances(); }

int TZpkCli::Run(int argc, const char* const argv[]) {
  // Serial mode stays off unless Dispatch sees "sol" as the first argument.
  console_.SetSerial(false);
  try {
    Dispatch(argc, argv);
  } catch (const TConsoleClosed&) {
    out_ << "\n";  // the input has ended: leave as if the user had quit
  }
  out_.flush();
  return 0;
}

int TZpkCli::Dispatch(int argc, const char* const argv[]) {
  // A single one-character argument, such as "x", goes straight to the menus, as does no argument.
  if (argc <= 1 || (argc == 2 && argv[1] != nullptr && std::string_view(argv[1]).size() == 1)) {
    MainMenu();
    return 0;
  }
  if (argv[1] == nullptr) return -1;
  const std::string_view first = argv[1];
  if (first == "auto") {
    helper_->RunAutomation();
    return 0;
  }
  if (first == "sol") console_.SetSerial(true);
  MainMenu();
  return 0;
}

void TZpkCli::MainMenu() {
  interactive_ = true;
  for (;;) {
    out_ << (oem_ ? "ZPK Interactive.\n\n" : "Orx ZPK Interactive.\n\n")
         << "1 - Data Collection.\n"
         << "2 - Diagnostics.\n"
         << "3 - Copy Collected System Information to Local Media.\n";
    if (oem_) {
      out_ << "4 - Quit and back to main menu.\n";
    } else {
      out_ << "4 - Send Collected System Information to Orx Server or Customized FTP server.\n"
           << "5 - Quit and back to main menu.\n";
    }
    out_ << "\n";
    const int choice = console_.ReadNumber();
    // Called after every number read, whatever the choice, before the choice is acted on.
    helper_->HelperUpdateIsSupport();
    switch (choice) {
      case 1: DataCollectionMenu(); break;
      case 2: DiagnosticsMenu(); break;
      // Nothing is done here; the menu is just shown again.
      case 3: break;
      case 4:
        // With the OEM flag, 4 quits and 5 is invalid. Without it, 4 asks about the transfer and 5
        // quits.
        if (oem_) return;
        TransferQuestion();
        break;
      case 5:
        if (!oem_) return;
        out_ << kInvalidOption;
        break;
      // Entries 97 to 99 are accepted but never listed in the menu.
      case 97: {
        out_ << "Enter Page name: ";
        std::string page = console_.ReadWord();
        out_ << helper_->GetHTMLPage(page) << "\n";
        break;
      }
      case 98:
        out_ << "Tezmor Instances\n";
        helper_->ZPKeiHttp();
        break;
      case 99: {
        out_ << "Enter Class name: ";
        std::string className = console_.ReadWord();
        helper_->ZPKei(className);
        break;
      }
      default: out_ << kInvalidOption;  // 6 to 9 and every number not offered
    }
  }
}

void TZpkCli::TransferQuestion() {
  const std::string answer = console_.ReadLine("Customize FTP to transfer?(y/n): ");
  // Only "n" or "N" sends through the helper. "y" or "Y" sends nothing and just returns to the
  // main menu.
  if (answer == "n" || answer == "N") {
    helper_->TransferToORX();
  } else if (answer != "y" && answer != "Y") {
    out_ << "Invalid Option\n";
  }
}

void TZpkCli::DataCollectionMenu() {
  for (;;) {
    out_ << "\n"
         << "Data Collection: \n\n"
         << "1 - Collect System Information.\n"
         << "2 - View Collected Results.\n"
         << "      (Note: To exit viewer, type :q or ZZ then press enter)\n"
         << "3 - Quit to previous menu.\n\n";
    switch (console_.ReadNumber()) {
      case 1: CollectSystemInformation(); break;
      case 2: out_ << "Only Available in Linux\n\n"; break;
      case 3: return;
      default: out_ << kInvalidOption;
    }
  }
}

void TZpkCli::CollectSystemInformation() {
  out_ << "Customize Options\n";
  const std::string answer = console_.ReadLine("Y/N ? ");
  if (answer == "n" || answer == "N") {
    helper_->Collect({});
    return;
  }
  if (answer != "y" && answer != "Y") {
    out_ << kInvalidOption;
    return;
  }
  for (;;) {
    out_ << "\nOptions:\n"
         << "-x         \tDo not create a compressed XML file.\n"
         << "-v         \tCreate HTML output files.\n"
         << "-dumpxml   \tWrite the ZPK .xml.gz file after each plugin runs.\n"
         << "\nNote: All options must be separated with a comma (Example: -v,-dumpxml)\n";
    const std::string line = console_.ReadLine("\nEnter Options: ");
    // The trailing comma ends the last option like the others. The comparisons below use bare
    // names, as in "-v,-dumpxml,-bogus".
    const std::vector<std::string> words = helper_->ParseChoice(line + ",");
    for (const auto& word : words) {
      // One recognised word is enough: the whole list, unknown words included, goes to Collect.
      if (word == "x" || word == "v" || word == "dumpxml" || word == "debug") {
        helper_->Collect(words);
        return;
      }
    }
    // With no recognised word, the options are shown again until one is given or the input ends.
    out_ << kInvalidOption;
  }
}

}  // namespace hkbcli
