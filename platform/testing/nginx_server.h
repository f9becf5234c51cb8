#pragma once
// Test helper: nginx serving a directory on 127.0.0.1 on a free port, with
// its own configuration, logs and temporary files in a directory of its own;
// started in the foreground as a child, waited for, stopped by its pid.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/testing/temp_dir.h"

class NginxServer {
 public:
  // Serves `root` (readable by the user the tests run as).
  explicit NginxServer(const std::string& root) : work_("nginx") {
    port_ = freePort();
    const std::string& w = work_.path();
    // "daemon off" keeps nginx as the forked child, so waitpid in waitForPort() and stop() sees it
    // end. The temp paths keep nginx from writing to its built-in default locations.
    std::ofstream(w + "/nginx.conf")
        << "daemon off;\nmaster_process on;\nworker_processes 1;\nuser root root;\n"
        << "pid " << w << "/nginx.pid;\nerror_log " << w << "/error.log;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log " << w << "/access.log;\n"
        << "  client_body_temp_path " << w << "/body;\n  proxy_temp_path " << w << "/proxy;\n"
        << "  fastcgi_temp_path " << w << "/fastcgi;\n  uwsgi_temp_path " << w << "/uwsgi;\n"
        << "  scgi_temp_path " << w << "/scgi;\n"
        << "  default_type application/octet-stream;\n  sendfile on;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root << ";\n"
        << "    location / { }\n  }\n}\n";
    pid_ = fork();
    if (pid_ == 0) {
      // -p sets the prefix to the work directory and -c names the configuration written above;
      // execl returns only when it fails.
      execl("/usr/sbin/nginx", "nginx", "-p", w.c_str(), "-c", (w + "/nginx.conf").c_str(),
            static_cast<char*>(nullptr));
      // _exit rather than exit, so the forked copy neither runs the parent's atexit handlers nor
      // flushes its copied stdio buffers. 127 is the shell's code for a command that could not be
      // run.
      _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("cannot start nginx");
    if (!waitForPort()) {
      stop();
      // The error log is read after stop() has reaped nginx, so it holds everything nginx wrote.
      throw std::runtime_error("nginx did not start: " + ReadFile(w + "/error.log"));
    }
  }
  ~NginxServer() { stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string accessLog() const { return ReadFile(work_.path() + "/access.log"); }

  // A port nothing listens on (free when asked).
  static int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  // Polls every 20 ms for up to 20 seconds. It returns false early when a non-blocking waitpid
  // shows the child has already exited, and clears pid_ then so that stop() does not signal a
  // reaped pid.
  bool waitForPort() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port_));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (up) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    // SIGTERM makes nginx's master shut its worker down and exit; the blocking waitpid then reaps
    // the master.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Holds the configuration, logs and pid file. Members are destroyed after the destructor body,
  // so the directory is removed only once stop() has ended nginx.
  TempDir work_;
  int port_ = 0;
  pid_t pid_ = -1;
};
