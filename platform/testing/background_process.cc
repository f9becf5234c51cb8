/*
 * Starts or takes over one test server process and ends it. start() spawns a child in a new
 * process group with its output redirected to a file; adopt() takes over a pid that was not
 * spawned here. ended() and stop() branch on child_: a child is reaped with waitpid, an adopted
 * process is polled through kill(pid, 0) and its /proc state. start() and adopt() first stop any
 * process already held.
 */
#include "platform/testing/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// Ended, or left only as a zombie for its parent to reap.
bool gone(pid_t pid) {
  // Signal 0 only tests for existence. Any failure, including one for lack of permission, counts
  // as gone.
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  // pid, "(name)", state; a name with blanks does not occur for these servers.
  return stat >> field >> field >> field && field == "Z";
}

}  // namespace

bool BackgroundProcess::start(const std::vector<std::string>& argv, const std::string& outputFile) {
  stop();
  if (argv.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Duplicating descriptor 1 onto 2 after the open gives standard error the same open file as
  // standard output, so both share one offset.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 with POSIX_SPAWN_SETPGROUP makes the child lead a new group whose id is its pid;
  // stop() relies on this to kill the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be a path.
  int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  pid_ = pid;
  child_ = true;
  return true;
}

void BackgroundProcess::adopt(pid_t pid) {
  stop();
  if (pid <= 0) return;
  pid_ = pid;
  child_ = false;
}

bool BackgroundProcess::ended() {
  if (pid_ <= 0) return true;
  const bool over = child_ ? waitpid(pid_, nullptr, WNOHANG) == pid_ : gone(pid_);
  if (over) pid_ = -1;
  return over;
}

void BackgroundProcess::stop() {
  if (pid_ <= 0) return;
  // A negative pid sends SIGKILL to the whole group. That happens only when the process leads its
  // group; otherwise, or when getpgid returns -1, the process alone is signalled.
  kill(getpgid(pid_) == pid_ ? -pid_ : pid_, SIGKILL);
  if (child_) {
    // Retried only after EINTR; reaping here keeps the killed child from staying a zombie.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else {
    // An adopted process cannot be reaped here, so its end is polled: 250 tries 20 ms apart give
    // it up to five seconds. After that pid_ is cleared all the same.
    for (int i = 0; i < 250 && !gone(pid_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}
