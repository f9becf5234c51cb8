// Test servers in the background: a stop ends everything in the server's
// process group, a daemon taken over by its pid is watched and stopped too.

#include "platform/testing/background_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/testing/temp_dir.h"

namespace {

// The pid a shell wrote to `path`; -1 when none came within five seconds.
pid_t PidFrom(const std::string& path) {
  for (int i = 0; i < 250; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Ended, or a zombie that only waits to be reaped, within five seconds.
bool EndsSoon(pid_t pid) {
  for (int i = 0; i < 250; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    if (kill(pid, 0) != 0 || (stat >> field >> field >> field && field == "Z")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(BackgroundProcess, StopEndsTheServerAndWhatItStartedInItsGroup) {
  TempDir dir;
  BackgroundProcess server;
  ASSERT_TRUE(server.start({"/bin/sh", "-c", "sleep 300 & echo $! > " + dir / "worker.pid" + "; exec sleep 300"},
                           dir / "server.log"));
  const pid_t worker = PidFrom(dir / "worker.pid");
  ASSERT_GT(worker, 0);
  EXPECT_FALSE(server.ended());
  const pid_t pid = server.pid();
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_TRUE(EndsSoon(pid));
  EXPECT_TRUE(EndsSoon(worker));

  EXPECT_FALSE(server.start({dir / "no-such-server"}, dir / "server.log"));
  EXPECT_FALSE(server.running());
}

TEST(BackgroundProcess, ADaemonTakenOverByItsPidIsWatchedAndStopped) {
  TempDir dir;
  BackgroundProcess starter;
  // The daemon leaves the starter's group for a session of its own.
  ASSERT_TRUE(starter.start({"/bin/sh", "-c", "setsid sleep 300 & echo $! > " + dir / "daemon.pid"},
                            dir / "starter.log"));
  BackgroundProcess daemon;
  daemon.adopt(PidFrom(dir / "daemon.pid"));
  ASSERT_TRUE(daemon.running());
  const pid_t pid = daemon.pid();
  EXPECT_FALSE(daemon.ended());
  daemon.stop();
  EXPECT_TRUE(EndsSoon(pid));
  EXPECT_TRUE(daemon.ended());
}

}  // namespace
