#include "platform/qlcv/testing/image_servers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace qlcv {

namespace {

constexpr int kStartMs = 10000;  // how long a server may take to listen

}  // namespace

bool BackgroundProcess::start(const std::vector<std::string>& argv, const std::string& outputFile) {
  stop();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = pid;
  return true;
}

void BackgroundProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool TftpServer::start() {
  chmod(dir_.c_str(), 0755);
  port_ = freeLoopbackPort(true);
  // --secure serves the directory as the root of every name; --user root
  // keeps the test's files readable without handing them to the tftp user.
  if (!process_.start({"/usr/sbin/in.tftpd", "--foreground", "--listen", "--address",
                       "127.0.0.1:" + std::to_string(port_), "--secure", "--user", "root", dir_},
                      dir_ + "/../tftpd.log")) {
    return false;
  }
  return waitForPort(port_, kStartMs, true);
}

std::string TftpServer::url(const std::string& file) const {
  return "tftp://127.0.0.1:" + std::to_string(port_) + "/" + file;
}

bool FtpServer::start() {
  port_ = freeLoopbackPort(false);
  if (!process_.start({"/usr/bin/python3", "-m", "pyftpdlib", "--interface=127.0.0.1",
                       "--port=" + std::to_string(port_), "--directory=" + dir_, "--username=" + user_,
                       "--password=" + password_},
                      dir_ + "/../ftpd.log")) {
    return false;
  }
  return waitForPort(port_, kStartMs);
}

std::string FtpServer::url(const std::string& file, const std::string& password) const {
  return "ftp://" + user_ + ":" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + file;
}

}  // namespace qlcv
