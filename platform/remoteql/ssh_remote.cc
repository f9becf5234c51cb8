/*
 * Implements the remote interface over one SSH connection. initialize parses the address and opens
 * the session, checking hosts against the known-hosts file named by QLPKI_KNOWN_HOSTS. It then
 * starts SFTP on the same native handle and prepares the working directory. Only a fully
 * successful initialize sets ready_, and the three public operations refuse to run without it.
 * Files go through SFTP in fixed chunks and are size-checked afterwards. Commands run on exec
 * channels after a cd into dir_, and their output passes through a bounding line splitter to the
 * caller's sink.
 */
#include "platform/remoteql/ssh_remote.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/remoteql/remote_facts.h"
#include "platform/sshsession/ssh_address.h"
#include "platform/text/peer_lines.h"
#include "platform/zpkos/open_flags.h"
#include "platform/zpkos/os_env.h"

namespace ReHKB {

namespace {

// Large enough to keep the link busy, below the 256 KiB packet limit of
// common SFTP servers.
constexpr size_t kCopyChunk = 192 * 1024;
// Appended to the login's home when initialize is given an empty directory.
const char kDefaultDirectory[] = "qlpki_remote";
const char kKnownHostsVariable[] = "QLPKI_KNOWN_HOSTS";
constexpr int kDefaultSshPort = 22;

// Text after the last slash, e.g. "/a/b.sh" gives "b.sh". A path ending in '/' gives an empty
// name, which copyOne refuses.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Passes a stream of the remote command's output to a sink line by line,
// bounded (PeerLineSplitter): long lines cut, the first and last MiB kept,
// control characters replaced.
class RemoteLines {
 public:
  // The second callback receives the counts of lines and bytes the splitter dropped from the
  // middle of a long stream and turns them into one marker line.
  RemoteLines(RemoteOutput* sink, bool isError)
      : sink_(sink),
        isError_(isError),
        splitter_([this](const std::string& line) { emit(line); },
                  [this](std::uint64_t lines, std::uint64_t bytes) {
                    emit("... " + std::to_string(lines) + " lines (" + std::to_string(bytes) +
                         " bytes) of the remote command's output left out ...");
                  }) {}
  void add(const std::string& data) { splitter_.Add(data); }
  void finish() { splitter_.Finish(); }
  std::uint64_t cutLines() const { return splitter_.cutLines(); }

 private:
  // With a null sink the splitter still runs and the lines are dropped.
  void emit(const std::string& line) {
    if (sink_ == nullptr) return;
    if (isError_) {
      sink_->errorLine(line);
    } else {
      sink_->outputLine(line);
    }
  }
  RemoteOutput* sink_;
  bool isError_;
  NORXZPK20::PeerLineSplitter splitter_;
};

}  // namespace

// Owns the SFTP session and frees it on destruction; it is only forward-declared in the header.
struct SshRemote::Sftp {
  sftp_session session = nullptr;
  ~Sftp() {
    if (session != nullptr) sftp_free(session);
  }
};

SshRemote::SshRemote(RemoteOutput* log) : log_(log), sftp_(std::make_unique<Sftp>()) {}

// The SFTP session rides on the SSH session, so it must be freed while that session is still open.
SshRemote::~SshRemote() {
  sftp_.reset();  // before the session it runs on
  session_.close();
}

void SshRemote::error(const std::string& text) {
  if (log_ != nullptr) log_->errorLine(text);
}

// An unparsable address gives kRQLInvalidCommand and a refused login gives kRQLAuthFailed. Every
// other failed open, including an unknown or changed host key, gives kRQLConnectFailed. ready_
// stays false on each of these paths.
ERQLError SshRemote::initialize(const std::string& address, const std::string& user,
                                const std::string& password, const std::string& dir) {
  sshsession::SshEndpoint endpoint;
  if (!sshsession::parseSshAddress(address, kDefaultSshPort, endpoint.host, endpoint.port)) {
    error("remote address \"" + address + "\" is not host or host:port");
    return kRQLInvalidCommand;
  }
  endpoint.user = user;
  endpoint.commandTimeLimitSeconds = commandTimeLimitSeconds_;
  endpoint.knownHostsFile = sshsession::knownHostsFileFrom(kKnownHostsVariable);
  sshsession::SshStatus status = session_.open(endpoint, password);
  switch (status) {
    case sshsession::SshStatus::kOk:
      break;
    case sshsession::SshStatus::kAuthDenied:
      error(session_.lastError());
      return kRQLAuthFailed;
    default:
      error(std::string(sshsession::sshStatusName(status)) + ": " + session_.lastError());
      return kRQLConnectFailed;
  }
  // SFTP shares the connection just opened; a server without the subsystem fails here.
  sftp_->session = sftp_new(static_cast<ssh_session>(session_.nativeHandle()));
  if (sftp_->session == nullptr || sftp_init(sftp_->session) != SSH_OK) {
    error("the remote system offers no SFTP");
    return kRQLCopyOpenFailed;
  }
  ERQLError prepared = prepareDirectory(dir);
  ready_ = prepared == kRQLSuccess;
  return prepared;
}

// Resolves the requested directory against the SFTP home, canonicalized from ".". With home
// /home/u, "" gives /home/u/qlpki_remote, "work/dir" gives /home/u/work/dir and "/srv/x//" gives
// /srv/x. Trailing slashes are stripped, except for a bare "/". dir_ then gets exactly one "/"
// appended.
ERQLError SshRemote::prepareDirectory(const std::string& requested) {
  char* home = sftp_canonicalize_path(sftp_->session, ".");
  if (home == nullptr) {
    error("the remote home directory is unknown");
    return kRQLCopyOpenFailed;
  }
  std::string dir = home;
  ssh_string_free_char(home);
  if (requested.empty()) {
    dir += std::string("/") + kDefaultDirectory;
  } else if (requested.front() == '/') {
    dir = requested;
  } else {
    dir += "/" + requested;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  std::string uidText;
  int status = -1;
  // SFTP attributes carry only a numeric owner, so the login's own uid is read by running id -u on
  // the host.
  if (capture("id -u", uidText, status) != kRQLSuccess || status != 0) {
    error("the remote user id is unknown");
    return kRQLCopyOpenFailed;
  }
  // strtoul stops at the newline, e.g. "1000\n" gives 1000.
  const unsigned long uid = std::strtoul(uidText.c_str(), nullptr, 10);

  // lstat does not follow a link, so a symlink at the path reports a non-directory type and is
  // refused below.
  sftp_attributes attributes = sftp_lstat(sftp_->session, dir.c_str());
  if (attributes == nullptr) {
    // Only the last component is made: a missing parent (e.g. "work" for "work/dir") makes this
    // fail.
    if (sftp_mkdir(sftp_->session, dir.c_str(), 0700) != 0) {
      error("cannot make the remote directory " + dir);
      return kRQLCopyOpenFailed;
    }
    attributes = sftp_lstat(sftp_->session, dir.c_str());
    if (attributes == nullptr) return kRQLCopyOpenFailed;
  }
  // A directory that someone else owns or may write could swap the
  // installer between the copy and the run.
  const bool isDirectory = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
  const bool own = attributes->uid == uid;
  // 022 covers the group and other write bits: mode 0777 is refused, 0700 or 0755 is accepted.
  const bool othersWrite = (attributes->permissions & 022) != 0;
  sftp_attributes_free(attributes);
  if (!isDirectory || !own || othersWrite) {
    error("the remote directory " + dir + " is not a directory of the login's own that only it may write");
    return kRQLCopyOpenFailed;
  }
  dir_ = dir + "/";
  return kRQLSuccess;
}

// Sends an empty standard input and keeps at most the first MiB of standard output; error output
// is discarded. A non-OK session status is logged and returned as kRQLFailed; the exit status is
// left for the caller to check.
ERQLError SshRemote::capture(const std::string& command, std::string& output, int& exitCode) {
  output.clear();
  // What parsers read is at the top; the rest, and the error output, is not kept.
  constexpr size_t kKept = 1u << 20;
  sshsession::SshStatus status = session_.exec(
      command, "",
      [&](const std::string& data, bool isError) {
        // Appends only what still fits, e.g. with 10 bytes of room left a 100-byte chunk adds 10.
        if (!isError && output.size() < kKept) output.append(data, 0, kKept - output.size());
      },
      exitCode);
  if (status != sshsession::SshStatus::kOk) {
    error(std::string(sshsession::sshStatusName(status)) + ": " + session_.lastError());
    return kRQLFailed;
  }
  return kRQLSuccess;
}

// Needs exit status 0 from the probe and a successful parse; any one failure gives
// kRQLSystemInfoFailed and leaves the out-parameters untouched.
ERQLError SshRemote::getSystemInfo(std::string& machineType, std::uint16_t& os, std::uint16_t& arch) {
  if (!ready_) return kRQLSystemInfoFailed;
  std::string output;
  int status = -1;
  RemoteFacts facts;
  if (capture(remoteFactsProbe(), output, status) != kRQLSuccess || status != 0 ||
      !parseRemoteFacts(output, facts)) {
    error("the remote system's facts could not be read");
    return kRQLSystemInfoFailed;
  }
  machineType = facts.machineType;
  os = facts.os;
  arch = facts.arch;
  return kRQLSuccess;
}

ERQLError SshRemote::copyOne(const std::string& localPath) {
  const std::string name = baseName(localPath);
  if (name.empty() || name == "." || name == "..") {
    error("no file name in " + localPath);
    return kRQLCopyOpenFailed;
  }
  // Regular files only, and not through a link, so a FIFO cannot hang the
  // copy and a link cannot send the file it points at: the name must be a
  // regular file itself, and the opened file that same file.
  using NORXZPK20::TFileInfo;
  NORXZPK20::TOSEnv* os = NORXZPK20::GetOSEnv();
  TFileInfo named, st;
  std::unique_ptr<NORXZPK20::TReadableFile> local;
  // The name is first stat'ed without following a link. The opened file's own stat must then be a
  // regular file and the same file. A FIFO, a symlink, or a file swapped between the stat and the
  // open all fail here.
  if (os->Stat(localPath, false, named) != 0 || named.type != TFileInfo::Type::kFile ||
      os->OpenForRead(localPath, local) != 0 || local->Stat(st) != 0 ||
      st.type != TFileInfo::Type::kFile || !st.IsSameFile(named)) {
    error("cannot read " + localPath + " (a regular file is needed)");
    return kRQLCopyOpenFailed;
  }
  const std::string target = dir_ + name;
  // An existing file of the same name is truncated and rewritten. It is created with mode 0700 and
  // made 0755 only after the write and close have succeeded.
  sftp_file file = sftp_open(sftp_->session, target.c_str(), NORXZPK20::CreateTruncateWriteFlags(), 0700);
  if (file == nullptr) {
    error("cannot write " + target);
    return kRQLCopyOpenFailed;
  }
  std::vector<char> buffer(kCopyChunk);
  ERQLError result = kRQLSuccess;
  for (;;) {
    std::size_t n = 0;
    if (local->Read(buffer.data(), buffer.size(), n) != 0) {
      error("cannot read " + localPath);
      result = kRQLCopyOpenFailed;
      break;
    }
    if (n == 0) break;
    // sftp_write may accept less than it was given, so the rest of the chunk is retried; a zero or
    // negative return ends the copy.
    for (std::size_t done = 0; done < n;) {
      ssize_t written = sftp_write(file, buffer.data() + done, static_cast<size_t>(n - done));
      if (written <= 0) {
        result = kRQLCopyWriteFailed;
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    if (result != kRQLSuccess) {
      error("writing " + target + " failed");
      break;
    }
  }
  local.reset();
  // A close failure counts only when nothing failed earlier, so the first error is the one
  // returned.
  if (sftp_close(file) != SSH_NO_ERROR && result == kRQLSuccess) {
    error("writing " + target + " failed");
    result = kRQLCopyWriteFailed;
  }
  if (result != kRQLSuccess) return result;
  sftp_chmod(sftp_->session, target.c_str(), 0755);
  sftp_attributes attributes = sftp_stat(sftp_->session, target.c_str());
  // st comes from the opened local file. A 3 MiB + 17 byte file must show exactly 3145745 bytes
  // remotely.
  const bool sameSize = attributes != nullptr && attributes->size == st.size;
  if (attributes != nullptr) sftp_attributes_free(attributes);
  if (!sameSize) {
    error(target + " has not the size of " + localPath);
    return kRQLCopyVerifyFailed;
  }
  return kRQLSuccess;
}

// Stops at the first failing file and returns its code; files copied before it stay on the host.
ERQLError SshRemote::copyFilesToRemote(std::vector<std::string>& files, bool) {
  if (!ready_) return kRQLCopyOpenFailed;
  for (const std::string& file : files) {
    ERQLError result = copyOne(file);
    if (result != kRQLSuccess) return result;
    if (log_ != nullptr) log_->outputLine("copied " + file + " to " + dir_);
  }
  return kRQLSuccess;
}

ERQLError SshRemote::execute(RemoteOutput* output, const std::string& command, int& exitCode) {
  if (!ready_) return kRQLFailed;
  // Separate splitters keep a partial standard-output line from being joined to error-output text.
  RemoteLines out(output, false), err(output, true);
  // The directory is quoted, and && keeps the command from running when the cd fails. The command
  // itself is sent as given, so callers quote its arguments, e.g. with quoteForRemoteShell.
  const std::string inDirectory = "cd " + quoteForRemoteShell({dir_}) + " && " + command;
  sshsession::SshStatus status = session_.exec(
      inDirectory, "", [&](const std::string& data, bool isError) { (isError ? err : out).add(data); }, exitCode);
  // Flushes a last line without a newline, e.g. printf tail still yields "tail".
  out.finish();
  err.finish();
  // Cut lines are counted across both streams and reported once to the log, not to the command's
  // sink.
  if (std::uint64_t cut = out.cutLines() + err.cutLines(); cut > 0) {
    error(std::to_string(cut) + " lines of the remote command's output were longer than " +
          std::to_string(NORXZPK20::PeerLineLimits{}.maxLineBytes) + " bytes and were cut");
  }
  // Output already passed on stays delivered, e.g. with the time limit reached or with no exit
  // status after a signal; the call still fails.
  if (status != sshsession::SshStatus::kOk) {
    error(std::string(sshsession::sshStatusName(status)) + ": " + session_.lastError());
    return kRQLFailed;
  }
  return kRQLSuccess;
}

}  // namespace ReHKB
