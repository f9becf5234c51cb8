#include "platform/qlcv/testing/image_servers.h"

#include <sys/stat.h>

namespace qlcv {

namespace {

constexpr int kStartMs = 10000;  // how long a server may take to listen

}  // namespace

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
