// The simulated chassis as a program, for trying the chassis command by hand:
//   qlcv_simulated_chassis --state=<file> --known-hosts=<file> [--port=<n>] [--journal=<file>]
// It writes its host key's known-hosts line to the --known-hosts file, prints
// "listening on 127.0.0.1:<port>" and serves until SIGTERM or SIGINT.
// --help prints the usage (exit 0); a bad command line prints it on stderr
// (exit 2); 1 when it cannot listen.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/qlcv/testing/simulated_chassis.h"

namespace {

const char kUsage[] =
    "usage: qlcv_simulated_chassis --state=<file> --known-hosts=<file> [--port=<n>] [--journal=<file>]\n";

}  // namespace

int main(int argc, char** argv) {
  std::string state, knownHosts, journal;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    auto value = [&](const char* name) -> const char* {
      size_t length = std::strlen(name);
      return arg.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* v = value("--state=")) state = v;
    else if (const char* v = value("--known-hosts=")) knownHosts = v;
    else if (const char* v = value("--journal=")) journal = v;
    else if (const char* v = value("--port=")) port = std::atoi(v);
    else {
      std::fprintf(stderr, "qlcv_simulated_chassis: unknown argument: %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (state.empty() || knownHosts.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

  qlcv::SimulatedChassis chassis(state, journal);
  if (!chassis.start(port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::ofstream(knownHosts) << chassis.knownHostsLine() << "\n";
  std::printf("listening on %s\n", chassis.address().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
