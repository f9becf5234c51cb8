#pragma once
// A simulated management module for tests: an SSH server on 127.0.0.1
// (sshsession_testserver, a throw-away host key) that speaks the chassis
// protocol (cv_protocol.h) over the chassis state file (chassis_state.h).
// The login is the state's MM user and password. After a flash the state
// file is rewritten atomically.
//
// Firmware images begin with one header line "QLCV-IMAGE <kind> <version>",
// kind "mm-main" or "mm-boot" for the MM, "io-<vendor>" and
// "io-<vendor>-boot" for an I/O module (vendor: the first word of the bay's
// type). Versions compare part by part at the dots, numerically where both
// parts are numbers. I/O images named by URL are fetched with libcurl, over
// tftp:// or ftp:// from the loopback only.
//
// Every command is appended to the journal file (when one is named) as
// "<user> <command text>", so tests can see what reached the module.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/qlcv/cv_protocol.h"
#include "platform/qlcv/testing/chassis_state.h"
#include "platform/sshsession/testing/ssh_test_server.h"

namespace qlcv {

class SimulatedChassis {
 public:
  explicit SimulatedChassis(std::string statePath, std::string journalPath = "");
  ~SimulatedChassis();

  // Starts serving on `port` (0: a free one); false when it cannot listen.
  bool start(int port = 0);
  int port() const;
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string knownHostsLine() const;
  std::string otherKnownHostsLine() const;

  // Runs one command as the server does, for the exec handler.
  int handle(const sshsession::SshExecRequest& request, sshsession::SshCommandOutput& out);

  // How many hostile replies (mm.reply, mm.reply.trickle) are being sent now.
  int hostileRepliesRunning() const { return running_; }

 private:
  int hostileReply(const ChassisState& state, sshsession::SshCommandOutput& out);
  std::atomic<int> running_{0};
  std::string statePath_, journalPath_;
  std::mutex mutex_;  // one command at a time
  std::unique_ptr<sshsession::SshTestServer> server_;
};

// Parses an image's header line; false when it has none.
bool parseImageHeader(const std::string& image, std::string& kind, std::string& version);
// <0, 0, >0 as `a` is older than, equal to or newer than `b`.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace qlcv
