/*
 * Implements TerminalConsole over termios: GetSize asks the output descriptor for its window size,
 * and SetHiddenKeys keeps the input's settings in saved_ while echo and line mode are off,
 * restoring them on switch-off or destruction.
 */
#include "platform/console/console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

struct TerminalConsole::SavedMode {
  termios mode;
};

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd) {}

TerminalConsole::~TerminalConsole() { SetHiddenKeys(false); }

ConsoleSize TerminalConsole::GetSize() {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0) return {80, 25};
  return {size.ws_col, size.ws_row};
}

void TerminalConsole::SetHiddenKeys(bool on) {
  if (on) {
    if (saved_) return;
    termios mode{};
    if (tcgetattr(inputFd_, &mode) != 0) return;  // not a terminal
    saved_ = std::make_unique<SavedMode>(SavedMode{mode});
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // VMIN 1 with VTIME 0 makes each read wait for one key, with no timeout.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead of the prompt.
    tcsetattr(inputFd_, TCSANOW, &mode);
  } else if (saved_) {
    tcsetattr(inputFd_, TCSANOW, &saved_->mode);
    saved_.reset();
  }
}
