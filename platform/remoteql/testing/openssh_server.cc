/*
 * Sets up a real sshd for tests. The constructor, run as root, makes a temporary directory,
 * creates a system user with a random name and password through useradd and chpasswd, and
 * generates two ed25519 keys. It then writes three known-hosts files and an sshd_config, starts
 * sshd as a BackgroundProcess and polls its loopback port until it accepts. Each step stops at its
 * first failure with a message in error_, and the constructor then stops sshd so available() is
 * false. The destructor undoes whatever userMade_ and dir_ show was made. The helper run() spawns
 * each system tool with stdin fed from a pipe and its output sent to /dev/null.
 */
#include "platform/remoteql/testing/openssh_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/testing/loopback_ports.h"
#include "platform/text/text.h"

// posix_spawn is given this environment, so every tool runs with the test's own environment.
extern char** environ;

namespace ReHKB::testing {

namespace {

namespace fs = std::filesystem;

// Runs a program to its end with `input` on its standard input and its
// output discarded; its exit status, -1 when it could not start.
int run(const std::vector<std::string>& argv, const std::string& input = "") {
  // The read end becomes the child's stdin; the parent keeps the write end to send `input`.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  // The child must not hold the write end, or it would never see end of file on stdin; chpasswd,
  // for one, would then wait forever.
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // args[0] is used as a path with no PATH search, so callers pass absolute paths such as
  // /usr/sbin/useradd.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the read end is closed whether or not the spawn worked.
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    return -1;
  }
  (void)!write(pipeFds[1], input.data(), input.size());
  // Closing the write end is what gives the child end of file after `input`.
  close(pipeFds[1]);
  int status = 0;
  // waitpid is retried only when a signal interrupts it; a child ended by a signal yields -1, like
  // one that could not start.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string randomText(size_t length) {
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::string text;
  // sizeof counts the terminating NUL, so subtracting 1 means the NUL is never picked.
  for (size_t i = 0; i < length; ++i) text += kChars[device() % (sizeof kChars - 1)];
  return text;
}

// A file that cannot be opened yields empty text.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "type base64" of a public key file.
std::string keyText(const std::string& pubFile) {
  // Only the first two words are read, so any comment after the key in the .pub file is left out
  // of the known-hosts line.
  std::istringstream words(readFile(pubFile));
  std::string type, key;
  words >> type >> key;
  return type + " " + key;
}

}  // namespace

OpenSshServer::OpenSshServer() {
  // start() never runs here, so dir_ stays empty and userMade_ false, and the destructor skips the
  // user and directory cleanup.
  if (geteuid() != 0) {
    error_ = "the OpenSSH test server needs root";
    return;
  }
  // Whatever start() had already made is left to the destructor, which checks userMade_ and dir_.
  if (!start()) sshd_.stop();
}

bool OpenSshServer::start() {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path it made.
  char pattern[] = "/tmp/qlpki_sshd.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "no temporary directory";
    return false;
  }
  dir_ = pattern;
  chmod(dir_.c_str(), 0755);  // sshd checks the path of the user's home
  home_ = dir_ + "/home";
  user_ = "qlpkirt" + randomText(6);
  // The random part mixes cases; for example "qlpkirt" + "aB3xYz" becomes "qlpkirtab3xyz".
  user_ = NORXZPK20::ToLowerAscii(user_);
  password_ = randomText(20);

  // -M: useradd makes no home; it is created below inside dir_, so it goes away with the
  // directory.
  if (run({"/usr/sbin/useradd", "-M", "-d", home_, "-s", "/bin/sh", user_}) != 0) {
    error_ = "useradd failed";
    return false;
  }
  // This is set right after useradd, so the destructor deletes the user even when a later step
  // fails.
  userMade_ = true;
  // chpasswd reads "user:password" lines from stdin, which run() feeds through its pipe.
  if (run({"/usr/sbin/chpasswd"}, user_ + ":" + password_ + "\n") != 0) {
    error_ = "chpasswd failed";
    return false;
  }
  passwd* entry = getpwnam(user_.c_str());
  if (entry == nullptr) {
    error_ = "the new user is unknown";
    return false;
  }
  uid_ = entry->pw_uid;
  fs::create_directories(home_);
  // The home can only be chowned once the user, and so its uid and gid, exist.
  chown(home_.c_str(), entry->pw_uid, entry->pw_gid);
  chmod(home_.c_str(), 0755);

  const std::string key = dir_ + "/host_key";
  const std::string otherKey = dir_ + "/other_key";
  // -N "" gives no passphrase. The second key is never given to sshd; it only feeds the changed
  // known-hosts file.
  if (run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}) != 0 ||
      run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", otherKey}) != 0) {
    error_ = "ssh-keygen failed";
    return false;
  }
  // The port goes into both the known-hosts lines and sshd_config, so it is fixed before either is
  // written.
  port_ = freeLoopbackPort();
  // Known-hosts entries for a port other than 22 use the "[host]:port" form.
  const std::string hostName = "[127.0.0.1]:" + std::to_string(port_);
  knownHosts_ = dir_ + "/known_hosts";
  changedKnownHosts_ = dir_ + "/known_hosts.changed";
  emptyKnownHosts_ = dir_ + "/known_hosts.empty";
  // Each temporary ofstream is flushed and closed at the end of its statement.
  std::ofstream(knownHosts_) << hostName << " " << keyText(key + ".pub") << "\n";
  std::ofstream(changedKnownHosts_) << hostName << " " << keyText(otherKey + ".pub") << "\n";
  std::ofstream(emptyKnownHosts_) << "";

  const std::string config = dir_ + "/sshd_config";
  std::ofstream(config) << "Port " << port_ << "\n"
                        << "ListenAddress 127.0.0.1\n"
                        << "HostKey " << key << "\n"
                        << "PidFile " << dir_ << "/sshd.pid\n"
                        << "PasswordAuthentication yes\n"
                        << "KbdInteractiveAuthentication no\n"
                        << "PubkeyAuthentication no\n"
                        << "UsePAM no\n"
                        << "PermitRootLogin no\n"
                        << "AllowUsers " << user_ << "\n"
                        << "UseDNS no\n"
                        << "MaxStartups 20\n"
                        << "Subsystem sftp internal-sftp\n";
  // sshd refuses to start while its privilege-separation directory is missing.
  fs::create_directories("/run/sshd");

  const std::string logFile = dir_ + "/sshd.log";
  // -D keeps sshd in the foreground so sshd_ tracks the process itself; -e sends its log to
  // stderr, and that log is read back from logFile on failure.
  if (!sshd_.start({"/usr/sbin/sshd", "-D", "-e", "-f", config}, logFile)) {
    error_ = "sshd could not start";
    return false;
  }
  // Polls every 20 ms for up to 10 seconds; an early exit of sshd and the deadline both put sshd's
  // log into error_.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!loopbackPortAccepts(port_)) {
    if (sshd_.ended()) {
      error_ = "sshd ended: " + readFile(logFile);
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "sshd does not listen: " + readFile(logFile);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

OpenSshServer::~OpenSshServer() {
  // sshd is stopped first so no new session starts; userdel can fail while the user still has
  // processes, hence the pkill.
  sshd_.stop();
  if (userMade_) {
    // Sessions of the user may still be ending.
    run({"/usr/bin/pkill", "-KILL", "-u", user_});
    run({"/usr/sbin/userdel", user_});
  }
  if (!dir_.empty()) {
    // The error_code overload keeps a removal failure from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

void OpenSshServer::writeHomeFile(const std::string& name, const std::string& content, mode_t mode) const {
  const std::string path = home_ + "/" + name;
  std::ofstream(path) << content;
  chmod(path.c_str(), mode);
  // The user is looked up again; if it is gone, the file keeps the caller's ownership.
  if (passwd* entry = getpwnam(user_.c_str())) chown(path.c_str(), entry->pw_uid, entry->pw_gid);
}

}  // namespace ReHKB::testing
