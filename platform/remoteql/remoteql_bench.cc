// A timed program, not a test: build/bench/remoteql_bench [MiB per file] [lines]
// (as root). Starts the system's OpenSSH server on 127.0.0.1 and reports
//  - the wall time of copying four files through the remote library beside
//    scp of the same files to the same server, and their ratio;
//  - lines per second of a remote program's output passed through.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/remoteql/ssh_remote.h"
#include "platform/remoteql/testing/openssh_server.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CountingOutput : public ReHKB::RemoteOutput {
 public:
  void outputLine(const std::string&) override { ++lines; }
  void errorLine(const std::string&) override { ++errors; }
  size_t lines = 0, errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const size_t lineCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
  ReHKB::testing::OpenSshServer server;
  if (!server.available()) {
    std::fprintf(stderr, "no OpenSSH server: %s\n", server.error().c_str());
    return 1;
  }
  setenv("QLPKI_KNOWN_HOSTS", server.knownHostsFile().c_str(), 1);
  const std::string local = "/tmp/remoteql_bench_" + std::to_string(getpid());
  fs::create_directories(local);
  std::vector<std::string> files;
  std::string block(1 << 20, 'b');
  for (int i = 0; i < 4; ++i) {
    files.push_back(local + "/file" + std::to_string(i) + ".bin");
    std::ofstream out(files.back(), std::ios::binary);
    for (size_t m = 0; m < mib; ++m) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  CountingOutput log;
  ReHKB::SshRemote remote(&log);
  if (remote.initialize(server.address(), server.user(), server.password(), "bench") != ReHKB::kRQLSuccess) {
    std::fprintf(stderr, "cannot log in\n");
    return 1;
  }
  auto start = Clock::now();
  if (remote.copyFilesToRemote(files, true) != ReHKB::kRQLSuccess) {
    std::fprintf(stderr, "copy failed\n");
    return 1;
  }
  const double ours = secondsSince(start);

  // scp of the same files, the password given through an askpass script.
  const std::string askpass = local + "/askpass.sh";
  std::ofstream(askpass) << "#!/bin/sh\nprintf '%s\\n' '" << server.password() << "'\n";
  fs::permissions(askpass, fs::perms::owner_all);
  // Started by argument vector; setsid detaches scp from any terminal so it
  // asks the askpass script.
  NORXZPK20::TProcessRequest scpRun;
  scpRun.program = "setsid";
  scpRun.args = {"-w", "scp", "-q", "-P", std::to_string(server.port()),
                 "-o", "UserKnownHostsFile=" + server.knownHostsFile(), "-o", "PubkeyAuthentication=no"};
  scpRun.args.insert(scpRun.args.end(), files.begin(), files.end());
  scpRun.args.push_back(server.user() + "@127.0.0.1:scp_target/");
  scpRun.environment = {{"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"}, {"DISPLAY", "none"}};
  fs::create_directories(server.home() + "/scp_target");
  chown((server.home() + "/scp_target").c_str(), server.uid(), static_cast<gid_t>(-1));
  start = Clock::now();
  const int scp = NORXZPK20::TOSSpecific::RunProcess(scpRun).exitCode;
  const double reference = secondsSince(start);

  CountingOutput output;
  int exitCode = -1;
  start = Clock::now();
  remote.execute(&output, "seq " + std::to_string(lineCount), exitCode);
  const double lineTime = secondsSince(start);

  const double total = 4.0 * static_cast<double>(mib);
  std::printf("copy of 4 x %zu MiB: remote library %.2f s (%.0f MiB/s), scp %.2f s (%.0f MiB/s)%s, ratio %.2f\n",
              mib, ours, total / ours, reference, total / reference, scp == 0 ? "" : " [scp failed]",
              reference / ours);
  std::printf("remote output: %zu lines in %.2f s, %.0f lines/s (exit %d)\n", output.lines, lineTime,
              static_cast<double>(output.lines) / lineTime, exitCode);
  fs::remove_all(local);
  return 0;
}
