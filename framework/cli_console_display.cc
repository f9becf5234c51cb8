/*
 * Shows data items and menus on a text console and reads the answers through reader_. displayData
 * and displayMenu check the type tag and then dynamic_cast, ignoring a mismatch. Menus are filled
 * in place and returned to the caller. List and selection menus loop until 'a' or 'q', and
 * quitting goes through IUIThread::quitFromMenu. List menus also log their initial and final state
 * through logger_, which they dereference.
 */
#include "framework/cli_console_display.h"

#include <iostream>

#include "platform/text/text.h"
#include "framework/ui_thread.h"
#include "framework/word_wrap.h"

namespace {

// Frames the initial and final selection menus in the log.
const std::string kRule(48, '=');

// The menu number of a digit answer, 0 when it is not in 1..count. Long digit
// runs are compared as text, so no answer overflows.
size_t menuNumber(const std::string& answer, size_t count) {
  // Callers pass only digit strings, for which comparing equal-length text matches numeric order.
  // With count 12: "007" gives 7, "13" beats "12" and gives 0, "0000" gives 0, and a 20-digit run
  // is rejected by length before stoul.
  size_t first = answer.find_first_not_of('0');
  if (answer.empty() || first == std::string::npos) return 0;
  std::string digits = answer.substr(first);
  std::string limit = std::to_string(count);
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) return 0;
  return std::stoul(digits);
}

// The value of the first pair of the first line; "" for an empty row.
std::string headline(const MenuItem& item) {
  // A row with an empty first line also has no headline.
  if (item.empty() || item.front().empty()) return "";
  return item.front().front().second;
}

}  // namespace

CLIConsoleDisplay::CLIConsoleDisplay(const ConsoleSettings& settings, std::istream& in,
                                     std::ostream& out, IConsole& console,
                                     NORXZPK20::ILogger* logger)
    : listsAnsweredByRun_(settings.listsAnsweredByRun),
      out_(out),
      console_(console),
      reader_(in, out, console),
      logger_(logger) {}

// The display keeps a reference to the terminal console. Moving the unique_ptr into ownedConsole_
// leaves the console where it is and ties its lifetime to the display.
std::unique_ptr<CLIConsoleDisplay> CLIConsoleDisplay::forTerminal(const ConsoleSettings& settings,
                                                                  NORXZPK20::ILogger* logger) {
  auto terminal = std::make_unique<TerminalConsole>();
  auto display = std::make_unique<CLIConsoleDisplay>(settings, std::cin, std::cout, *terminal, logger);
  display->ownedConsole_ = std::move(terminal);
  return display;
}

// Flushing makes a prompt visible before the next read blocks.
void CLIConsoleDisplay::print(const std::string& text) {
  out_ << text;
  out_.flush();
}

// The width is read from the console on every call, so a resized terminal takes effect at once.
std::string CLIConsoleDisplay::wordWrap(const std::string& text) {
  return ::wordWrap(text, console_.GetSize().width);
}

// Text at or over the width comes back uncut; "Firmware" (8 chars) gains 10 spaces for width 18.
std::string CLIConsoleDisplay::padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The empty string counts as all digits. An empty answer therefore skips the invalid-input warning
// and, with menuNumber giving 0, just redraws the list.
bool CLIConsoleDisplay::isAllDigits(const std::string& text) {
  return text.find_first_not_of("0123456789") == std::string::npos;
}

void CLIConsoleDisplay::printLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out_ << line << "\n";
  out_.flush();
}

void CLIConsoleDisplay::logLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) logger_->Log(2, line);
}

void CLIConsoleDisplay::displayData(Data* data) {
  if (data == nullptr) return;
  if (data->getType() == Data::kText) {
    if (auto* text = dynamic_cast<TextData*>(data)) displayTextData(*text);
  } else if (data->getType() == Data::kStatus) {
    if (auto* status = dynamic_cast<StatusData*>(data)) displayStatusData(*status);
  }
}

void CLIConsoleDisplay::displayTextData(const TextData& data) { print(data.getDetail()); }

// Items are numbered from 1. Lines with a single pair are skipped, so the headline pair reappears
// as a detail only when its line holds more pairs.
void CLIConsoleDisplay::displayStatusData(const StatusData& data) {
  std::vector<std::string> lines = {""};
  std::vector<MenuItem> items = data.getItems();
  for (size_t k = 0; k < items.size(); ++k) {
    lines.push_back("");
    lines.push_back("(" + std::to_string(k + 1) + ") " + headline(items[k]));
    for (const MenuLine& line : items[k]) {
      if (line.size() <= 1) continue;
      for (const auto& [name, value] : line) lines.push_back("\t" + name + ": " + value);
    }
  }
  printLines(lines);
  print("\n");
}

Menu* CLIConsoleDisplay::displayMenu(Menu* menu, IUIThread& thread) {
  if (menu == nullptr) return nullptr;
  switch (menu->getType()) {
    case Menu::kList:
      if (auto* list = dynamic_cast<ListMenu*>(menu)) return displayListMenu(*list, thread);
      break;
    case Menu::kEntry:
      if (auto* entry = dynamic_cast<EntryMenu*>(menu)) return displayEntryMenu(*entry);
      break;
    case Menu::kSelection:
      if (auto* selection = dynamic_cast<SelectionMenu*>(menu)) {
        return displaySelectionMenu(*selection, thread);
      }
      break;
    case Menu::kBoolean:
      if (auto* boolean = dynamic_cast<BooleanMenu*>(menu)) return displayBooleanMenu(*boolean);
      break;
    case Menu::kAuthentication:
      if (auto* auth = dynamic_cast<AuthenticationMenu*>(menu)) {
        return displayAuthenticationMenu(*auth);
      }
      break;
    default:
      break;
  }
  return nullptr;
}

// Every entry is still prompted and set after end of input; the flag only records that input
// ended.
Menu* CLIConsoleDisplay::displayEntryMenu(EntryMenu& menu) {
  print("\n" + menu.getTitle() + "\n");
  for (size_t i = 0; i < menu.getEntryCount(); ++i) {
    print(menu.getEntry(i).first + " ");
    ConsoleAnswer answer = reader_.readLine();
    menu.setValue(i, answer.text);
    if (answer.endOfInput) menu.setInputEnded(true);
  }
  return &menu;
}

// With no entries the question is still asked and a word read, but nothing is stored.
Menu* CLIConsoleDisplay::displayBooleanMenu(BooleanMenu& menu) {
  bool hasQuestion = menu.getEntryCount() > 0;
  print("\n" + (hasQuestion ? menu.getEntry(0).first : std::string()));
  print("\nType 'y' to continue or 'n' to quit:");
  std::string word = reader_.readWord().text;  // end of input: "" answers "NO"
  if (hasQuestion) menu.setValue(0, word == "y" || word == "Y" ? "YES" : "NO");
  return &menu;
}

Menu* CLIConsoleDisplay::displayAuthenticationMenu(AuthenticationMenu& menu) {
  print("\n" + menu.getTitle() + "\n");
  size_t count = menu.getEntryCount();
  for (size_t i = 0; i < count; ++i) {
    std::string prompt = menu.getEntry(i).first + " ";
    ConsoleAnswer answer;
    // Only the last entry is read hidden: with three entries the first two are echoed words.
    if (i + 1 < count) {
      print(prompt);
      answer = reader_.readWord();
    } else {
      // Echo goes off before the prompt shows, so keys typed at once stay hidden.
      answer = reader_.readHidden(prompt);
    }
    menu.setValue(i, answer.text);
    if (answer.endOfInput) menu.setInputEnded(true);
  }
  return &menu;
}

// Redraws after each valid number. Answers are case-sensitive here, so "A" is reported as invalid.
Menu* CLIConsoleDisplay::displaySelectionMenu(SelectionMenu& menu, IUIThread& thread) {
  for (;;) {
    std::vector<std::string> options = menu.getOptions();
    print("\n" + menu.getTitle() + "\n");
    for (size_t i = 0; i < options.size(); ++i) {
      bool current = menu.getSelection() == static_cast<int>(i);
      print("(" + std::to_string(i + 1) + ") [" + (current ? "*" : " ") + "] " + options[i] + "\n");
    }
    print("\n" + menu.getText() + "\n");
    print("Enter the item number or 'a' to accept the selection\n"
          "Enter 'q' to quit without making a selection: ");
    ConsoleAnswer answer = reader_.readWord();
    const std::string& word = answer.text;
    if (word == "a") return &menu;
    if (word == "q" || answer.endOfInput) {
      thread.quitFromMenu();
      print("\nQuitting...\n");
      return &menu;
    }
    // Numbers are 1-based: "2" with three options selects index 1, while "0" or "4" gives 0 and
    // the invalid message.
    if (size_t number = isAllDigits(word) ? menuNumber(word, options.size()) : 0) {
      menu.setSelection(static_cast<int>(number - 1));
      continue;
    }
    print("\n" + word + " is not a valid selection.\n");
  }
}

// Without details only the numbered headline rows appear; detail names are padded to 18 columns
// and each detail line group ends in a blank line.
std::vector<std::string> CLIConsoleDisplay::listMenuLines(const ListMenu& menu,
                                                          bool withDetails) const {
  std::vector<std::string> lines = {""};
  const std::vector<MenuItem>& items = menu.getItems();
  for (size_t i = 0; i < items.size(); ++i) {
    lines.push_back("(" + std::to_string(i + 1) + ") " + (menu.isSelected(i) ? "[*] " : "[ ] ") +
                    headline(items[i]));
    if (!withDetails) continue;
    for (size_t l = 0; l < items[i].size(); ++l) {
      const MenuLine& line = items[i][l];
      if (line.size() <= 1) continue;
      // The first pair of the first line is the headline shown above.
      for (size_t p = l == 0 ? 1 : 0; p < line.size(); ++p) {
        lines.push_back("\t" + padRight(line[p].first, 18) + ": " + line[p].second);
      }
      lines.push_back("");
    }
  }
  return lines;
}

// The answer starts empty, so the first pass shows the full list. A valid number toggles that item
// and the next pass shows only headlines. An in-range-failing number such as "99" with 5 items
// clears the changed flag silently and redraws the full list.
Menu* CLIConsoleDisplay::displayListMenu(ListMenu& menu, IUIThread& thread) {
  const bool unattended = listsAnsweredByRun_;
  if (unattended) {
    logger_->Log(4, "CLIThread::DisplayListMenu() : No user choice ('unattended' option or "
                    "compare command.)");
  }
  std::string answer;
  int forceState = 0;  // 1 all selected by 'f', 2 all deselected by 'f'
  bool changed = false;
  bool loggedInitial = false;
  std::vector<std::string> lines;
  const size_t count = menu.getItemCount();
  while (answer != "a" && answer != "q") {
    if (answer == "f") {
      changed = true;
      // 'f' selects all unless the last 'f' selected all: force state 0 or 2 selects, 1 deselects.
      bool selectAll = forceState != 1;
      for (size_t i = 0; i < count; ++i) menu.setSelected(i, selectAll);
      forceState = selectAll ? 1 : 2;
      logger_->Log(4, selectAll ? "CLIThread::DisplayListMenu() : Selected all updates, after a "
                                  "force option."
                                : "CLIThread::DisplayListMenu() : Deselected all updates,after a "
                                  "force option.");
    } else if (size_t number = isAllDigits(answer) ? menuNumber(answer, count) : 0) {
      size_t i = number - 1;
      menu.setSelected(i, !menu.isSelected(i));
      changed = true;
      logger_->Log(4, std::string(menu.isSelected(i)
                                      ? "CLIThread::DisplayListMenu() : User selected update :"
                                      : "CLIThread::DisplayListMenu() : User de-selected update :") +
                          answer);
    } else {
      changed = false;
    }

    // lines survives the loop, so the final log shows the last list printed before 'a' or 'q' was
    // read.
    lines = listMenuLines(menu, !changed);
    if (!loggedInitial) {
      logger_->Log(2, kRule);
      logger_->Log(2, "Initial selection menu:");
      logLines(lines);
      logger_->Log(2, kRule);
      loggedInitial = true;
    }

    // Setting the answer to "a" makes an unattended run show the list once, and the loop then ends
    // with the initial selection unchanged.
    if (unattended) {
      answer = "a";
      printLines(lines);
      print("\nLegend:\n[*] - Update version is selected and will be installed\n"
            "[ ] - Update version is deselected and will not be installed\n");
    } else {
      printLines(lines);
      if (changed) print("\nPress enter to show the full list again.\n");
      print("Legend:\nType the item number to toggle selected [*] or not selected [ ]\n");
      print("Type 'a' to accept the menu\n");
      print(forceState == 1 ? "Type 'f' to deselect all entries\n"
                            : "Type 'f' to select all entries\n");
      print("Type 'q' to quit without processing the entries\n");
      print("[1-" + std::to_string(count) + ",a,q,f]> ");
      ConsoleAnswer read = reader_.readWord();
      // End of input counts as 'q', and answers are lowercased, so "A", "F" and "Q" work.
      answer = read.endOfInput ? "q" : NORXZPK20::ToLowerAscii(read.text);
    }

    if (answer == "q") {
      thread.quitFromMenu();
      logger_->Log(2, "CLIThread::DisplayListMenu() : User inputs command 'q', Quitting from the "
                      "application.");
    } else if (answer != "a" && answer != "f" && !isAllDigits(answer)) {
      print("WARNING: Invalid Input, press 'return' to continue.\n");
      reader_.readWord();
    }
    print("\n");
  }
  logger_->Log(2, kRule);
  logger_->Log(2, "Final selection menu:");
  logLines(lines);
  logger_->Log(2, kRule);
  return &menu;
}
