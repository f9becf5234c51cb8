#pragma once
// Image servers for chassis tests: the Debian programs tftpd-hpa and
// pyftpdlib, each started on 127.0.0.1 on a free port over a directory of
// its own, waited for until it listens, and stopped by pid.

#include <string>

#include "platform/testing/background_process.h"
#include "platform/testing/loopback_ports.h"

namespace qlcv {


class TftpServer {
 public:
  // Serves the files of `dir` (made readable to the server).
  explicit TftpServer(std::string dir) : dir_(std::move(dir)) {}
  bool start();
  int port() const { return port_; }
  std::string url(const std::string& file) const;

 private:
  std::string dir_;
  int port_ = 0;
  BackgroundProcess process_;
};

class FtpServer {
 public:
  // Serves the files of `dir` to one user with a password.
  FtpServer(std::string dir, std::string user, std::string password)
      : dir_(std::move(dir)), user_(std::move(user)), password_(std::move(password)) {}
  bool start();
  int port() const { return port_; }
  // ftp://user:password@127.0.0.1:port/file
  std::string url(const std::string& file, const std::string& password) const;

 private:
  std::string dir_, user_, password_;
  int port_ = 0;
  BackgroundProcess process_;
};

}  // namespace qlcv
