#include "platform/testing/loopback_ports.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

// Test processes run side by side: a port given to one is never given to
// another while the first runs, nor twice to the same one.
TEST(LoopbackPorts, APortGivenOutIsNotGivenAgainWhileItsProcessRuns) {
  int fromChild[2];
  ASSERT_EQ(pipe(fromChild), 0);
  int toChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ports[64];
    for (int& port : ports) port = freeLoopbackPort();
    if (write(fromChild[1], ports, sizeof ports) != sizeof ports) _exit(1);
    char done;
    if (read(toChild[0], &done, 1) != 1) _exit(1);  // holds its ports until the parent has asked
    _exit(0);
  }
  int childPorts[64];
  ASSERT_EQ(read(fromChild[0], childPorts, sizeof childPorts), static_cast<ssize_t>(sizeof childPorts));
  std::set<int> taken(std::begin(childPorts), std::end(childPorts));
  EXPECT_EQ(taken.size(), 64u);
  EXPECT_EQ(taken.count(0), 0u);
  for (int i = 0; i < 256; ++i) {
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(taken.insert(port).second) << port << " was given out twice";
  }
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {fromChild[0], fromChild[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
