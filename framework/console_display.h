#pragma once
// How the console thread puts text, display objects and menus on the
// console. The console thread owns one display and calls it from its own
// thread only.

#include <string>

#include "framework/display_data.h"
#include "framework/menu.h"

class IUIThread;

class IConsoleDisplay {
 public:
  virtual ~IConsoleDisplay() = default;
  // Writes the text as it is (no newline added) and flushes.
  virtual void print(const std::string& text) = 0;
  // The text broken into lines that fit the console.
  virtual std::string wordWrap(const std::string& text) = 0;
  // Shows the display object.
  virtual void displayData(Data* data) = 0;
  // Shows the menu and lets the user answer it in place; returns the menu,
  // or null for a menu it cannot show. A user who quits calls
  // `thread.quitFromMenu()` before returning.
  virtual Menu* displayMenu(Menu* menu, IUIThread& thread) = 0;
};
