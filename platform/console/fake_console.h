#pragma once
// A console for tests: a settable size and a record of the key-mode switches.

#include <string>

#include "platform/console/console.h"

class FakeConsole : public IConsole {
 public:
  explicit FakeConsole(int width = 80, int height = 25) : size_{width, height} {}
  ConsoleSize GetSize() override { return size_; }
  void SetHiddenKeys(bool on) override { switches += on ? '+' : '-'; }

  ConsoleSize size_;
  std::string switches;  // "+" for each switch on, "-" for each switch off
};
