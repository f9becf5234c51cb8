#pragma once
// The console display of the installer: prints texts, wraps them to the
// console width, shows display objects and asks every kind of menu. Runs on
// the console thread only. End of input never makes a menu wait or repeat:
// list and selection menus are quit, entries and questions get their empty
// or negative answer, a hidden entry ends as if Enter had been pressed.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/console_display.h"
#include "framework/console_reader.h"
#include "framework/console_settings.h"
#include "platform/console/console.h"
#include "platform/zpkcore/logger.h"

class CLIConsoleDisplay : public IConsoleDisplay {
 public:
  // `settings` tell whether the run answers lists itself (unattended or a
  // compare); the streams and the console are those of the terminal.
  CLIConsoleDisplay(const ConsoleSettings& settings, std::istream& in, std::ostream& out,
                    IConsole& console, NORXZPK20::ILogger* logger);
  // The display of the terminal: standard input and output.
  static std::unique_ptr<CLIConsoleDisplay> forTerminal(const ConsoleSettings& settings,
                                                        NORXZPK20::ILogger* logger);

  void print(const std::string& text) override;
  std::string wordWrap(const std::string& text) override;
  void displayData(Data* data) override;
  Menu* displayMenu(Menu* menu, IUIThread& thread) override;

  // The text followed by blanks up to `width` characters.
  static std::string padRight(const std::string& text, size_t width);
  // True when every character is a decimal digit (also for "").
  static bool isAllDigits(const std::string& text);

 private:
  Menu* displayListMenu(ListMenu& menu, IUIThread& thread);
  Menu* displayEntryMenu(EntryMenu& menu);
  Menu* displayBooleanMenu(BooleanMenu& menu);
  Menu* displayAuthenticationMenu(AuthenticationMenu& menu);
  Menu* displaySelectionMenu(SelectionMenu& menu, IUIThread& thread);
  void displayTextData(const TextData& data);
  void displayStatusData(const StatusData& data);
  std::vector<std::string> listMenuLines(const ListMenu& menu, bool withDetails) const;
  void printLines(const std::vector<std::string>& lines);
  void logLines(const std::vector<std::string>& lines);

  std::unique_ptr<IConsole> ownedConsole_;  // set by forTerminal
  const bool listsAnsweredByRun_;
  std::ostream& out_;
  IConsole& console_;
  ConsoleReader reader_;
  NORXZPK20::ILogger* logger_;
};
