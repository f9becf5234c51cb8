/*
 * Tests TerminalConsole on two kinds of descriptor: a pseudo-terminal from openpty, whose window
 * size and local flags the tests set and read, and a pipe, whose ends are not a terminal.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class PseudoTerminal {
 public:
  // openpty opens a master and a slave end, and the console under test gets the slave end; ok_
  // records whether the call succeeded, so the destructor closes only descriptors that were
  // opened.
  PseudoTerminal() { ok_ = openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0; }
  ~PseudoTerminal() {
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  bool ok() const { return ok_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  tcflag_t localFlags() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode.c_lflag;
  }

 private:
  bool ok_ = false;
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalConsole, ReadsTheTerminalSizeOr80x25) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  winsize size{};
  size.ws_col = 132;
  size.ws_row = 40;
  // The size is set through the master end and read back by the console through the slave end.
  ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
  TerminalConsole terminal(pty.slave(), pty.slave());
  EXPECT_EQ(terminal.GetSize().width, 132);
  EXPECT_EQ(terminal.GetSize().height, 40);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TerminalConsole piped(fds[0], fds[1]);
  EXPECT_EQ(piped.GetSize().width, 80);
  EXPECT_EQ(piped.GetSize().height, 25);
  piped.SetHiddenKeys(true);  // not a terminal: nothing to change
  piped.SetHiddenKeys(false);
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalConsole, HiddenKeysSwitchEchoAndLineModeOffAndBack) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  const tcflag_t before = pty.localFlags();
  ASSERT_TRUE(before & ECHO);
  ASSERT_TRUE(before & ICANON);
  {
    TerminalConsole terminal(pty.slave(), pty.slave());
    terminal.SetHiddenKeys(true);
    EXPECT_FALSE(pty.localFlags() & ECHO);
    EXPECT_FALSE(pty.localFlags() & ICANON);
    terminal.SetHiddenKeys(true);  // a second switch keeps the first saved mode
    terminal.SetHiddenKeys(false);
    // Switching off after two switches on restores the flags saved by the first switch, so they
    // match those seen before.
    EXPECT_EQ(pty.localFlags(), before);
    terminal.SetHiddenKeys(true);
  }  // left on: the destructor restores the terminal
  EXPECT_EQ(pty.localFlags(), before);
}

}  // namespace
