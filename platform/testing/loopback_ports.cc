#include "platform/testing/loopback_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A UDP socket has no listening state to connect to: the kernel's table
// shows it bound to "0100007F:<port in hex>".
bool udpPortBound(int port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::ifstream table("/proc/net/udp");
  for (std::string line; std::getline(table, line);) {
    if (line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// Test processes run side by side, and a port is free only until the server
// it was chosen for binds it: two processes could be given the same one in
// that time. A port handed out is claimed through a lock on a file of its
// own, held until the process ends; a port another process holds is passed
// over. Where the lock files cannot be made, the kernel's choice alone holds.
bool claim(int port, bool udp) {
  const char* const dir = "/tmp/qlpki-test-ports";
  if (mkdir(dir, 01777) == 0) chmod(dir, 01777);  // the umask aside
  const std::string path = std::string(dir) + (udp ? "/udp-" : "/tcp-") + std::to_string(port);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;  // the descriptor stays open: the claim lasts as long as the process
}

// The port the kernel gives a socket bound to port 0, or 0.
int kernelChosenPort(bool udp) {
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = loopbackAddress(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

int freeLoopbackPort(bool udp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = kernelChosenPort(udp);
    if (port == 0 || claim(port, udp)) return port;
  }
  return 0;
}

bool loopbackPortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopbackAddress(port);
  bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

bool waitForPort(int port, int timeoutMs, bool udp) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (udp ? udpPortBound(port) : loopbackPortAccepts(port)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
