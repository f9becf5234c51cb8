#pragma once
// The terminal the installer talks to: its size, and a key mode for input
// that must not be echoed. Menus read and write through streams; this layer
// only reads and changes the terminal's settings, so scripted streams and a
// fake console drive the menus in tests.

#include <memory>

struct ConsoleSize {
  int width;
  int height;
};

class IConsole {
 public:
  virtual ~IConsole() = default;
  // Columns and rows of the terminal on the output side; 80 x 25 when it is
  // not a terminal or its size cannot be read.
  virtual ConsoleSize GetSize() = 0;
  // While on, the input side delivers every key at once and without echo.
  // Switching off restores the settings found when it was switched on. Both
  // do nothing when the input side is not a terminal.
  virtual void SetHiddenKeys(bool on) = 0;
};

// The real terminal, on the given file descriptors (standard input and
// output by default).
class TerminalConsole : public IConsole {
 public:
  explicit TerminalConsole(int inputFd = 0, int outputFd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  ConsoleSize GetSize() override;
  void SetHiddenKeys(bool on) override;

 private:
  struct SavedMode;
  int inputFd_;
  int outputFd_;
  std::unique_ptr<SavedMode> saved_;  // set while hidden keys are on
};
