#pragma once
// The remote interface over SSH: password login with a strict host-key check
// (the known-hosts file named by QLPKI_KNOWN_HOSTS, else the user's and the
// system's), SFTP copies and commands on exec channels.

#include <memory>
#include <string>

#include "platform/remoteql/remote_interface.h"
#include "platform/sshsession/ssh_session.h"

namespace ReHKB {

class SshRemote final : public RemoteInterface {
 public:
  explicit SshRemote(RemoteOutput* log);
  ~SshRemote() override;

  ERQLError initialize(const std::string& address, const std::string& user, const std::string& password,
                       const std::string& dir) override;
  std::string remoteDirectory() const override { return dir_; }
  ERQLError getSystemInfo(std::string& machineType, std::uint16_t& os, std::uint16_t& arch) override;
  ERQLError copyFilesToRemote(std::vector<std::string>& files, bool overwrite) override;
  ERQLError execute(RemoteOutput* output, const std::string& command, int& exitCode) override;

  // The longest run of one remote command, in seconds (default four hours:
  // a run may install many updates); a command still running then is
  // ended on the host. Set before initialize.
  void setCommandTimeLimit(int seconds) { commandTimeLimitSeconds_ = seconds; }

 private:
  // Runs `command` and keeps all of its standard output.
  ERQLError capture(const std::string& command, std::string& output, int& exitCode);
  ERQLError prepareDirectory(const std::string& dir);
  ERQLError copyOne(const std::string& localPath);
  void error(const std::string& text);

  RemoteOutput* log_;
  sshsession::SshSession session_;
  struct Sftp;
  std::unique_ptr<Sftp> sftp_;
  std::string dir_;
  bool ready_ = false;
  int commandTimeLimitSeconds_ = 4 * 3600;
};

}  // namespace ReHKB
