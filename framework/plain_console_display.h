#pragma once
// The plain-text console display: prints texts and text display objects as
// they are, wraps nothing and shows no menu (a menu is answered with null).

#include <ostream>

#include "framework/console_display.h"

class PlainConsoleDisplay : public IConsoleDisplay {
 public:
  explicit PlainConsoleDisplay(std::ostream& out) : out_(out) {}

  void print(const std::string& text) override;
  std::string wordWrap(const std::string& text) override { return text; }
  void displayData(Data* data) override;
  Menu* displayMenu(Menu* menu, IUIThread& thread) override;

 private:
  std::ostream& out_;
};
