// Starting programs: posix_spawn with an argument vector, output read through
// a pipe while the program runs, and a time limit that kills its process
// group. The end of the program is observed through a process descriptor,
// so a run costs no fixed sleep and a grandchild that keeps the pipe open
// cannot hold us after the program itself has ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/posix_process.h"
#include "platform/zpkos/termination.h"

extern char** environ;

namespace NORXZPK20 {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> BuildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t eq = text.find('=');
    if (eq != std::string::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : overrides) vars[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : vars) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> CPointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void DecodeWaitStatus(int status, TProcessResult& result) {
  if (WIFEXITED(status)) {
    result.outcome = TProcessResult::Outcome::kExited;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.outcome = TProcessResult::Outcome::kSignaled;
    result.exitCode = 128 + WTERMSIG(status);
  }
}

// Keeps the head and the tail of the output (TProcessResult::kKeptHead and
// kKeptTail) and counts what lies between, so a program that never stops
// writing costs bounded memory. The tail is trimmed once it has grown to
// twice its size, so each byte is moved at most once.
class TOutputKeeper {
 public:
  explicit TOutputKeeper(TProcessResult& result) : result_(result) {}
  void Add(const char* data, size_t size) {
    std::string& head = result_.output;
    size_t intoHead = std::min(size, TProcessResult::kKeptHead - head.size());
    head.append(data, intoHead);
    if (intoHead == size) return;
    result_.outputTail.append(data + intoHead, size - intoHead);
    if (result_.outputTail.size() >= 2 * TProcessResult::kKeptTail) Trim();
  }
  // Called once the program's output is complete.
  void Finish() {
    if (result_.outputTail.size() > TProcessResult::kKeptTail) Trim();
  }

 private:
  void Trim() {
    size_t cut = result_.outputTail.size() - TProcessResult::kKeptTail;
    result_.outputTail.erase(0, cut);
    result_.droppedBytes += cut;
  }
  TProcessResult& result_;
};

// Reads what is available from a non-blocking descriptor, at most about
// 1 MiB per call so that the caller looks at its deadline between calls even
// when the program writes faster than we read; false on EOF.
bool Drain(int fd, TOutputKeeper& output) {
  char buffer[65536];
  for (int round = 0; round < 16; ++round) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.Add(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A process inherits an ignored SIGCHLD through exec. Then the kernel reaps
// our children itself and waitpid can never see them end, so the
// disposition is put back to the default before each start.
void RestoreDefaultChildSignal() {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(SIGCHLD, &defaults, nullptr);
  }
}

int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Descriptors that the child gets; closed in the parent once it started.
struct TChildFds {
  int readOut = -1, writeOut = -1, input = -1, devNull = -1;
  ~TChildFds() {
    for (int fd : {readOut, writeOut, input, devNull}) {
      if (fd >= 0) close(fd);
    }
  }
};

// The program's full path; empty, with result.error said, when the request
// names no program, a working directory that is not one, or nothing found.
std::string ResolveProgram(TOSEnv* env, const TProcessRequest& request, const std::string& program,
                           TProcessResult& result) {
  if (program.empty()) {
    result.error = "no program given";
    return {};
  }
  if (!request.workingDir.empty()) {
    TFileInfo info;
    int error = env->Stat(request.workingDir, true, info);
    if (error == 0 && info.type != TFileInfo::Type::kDirectory) error = ENOTDIR;
    if (error != 0) {
      result.error = "working directory " + request.workingDir + ": " + std::strerror(error);
      return {};
    }
  }
  std::string searchPath = env->GetVariable("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (const auto& [name, value] : request.environment) {
    if (name == "PATH") searchPath = value;
  }
  std::string path = FindProgram(env, program, request.workingDir, searchPath);
  if (path.empty()) {
    result.error = program + ": not found in " +
                   (request.workingDir.empty() ? "" : request.workingDir + " or ") + "PATH";
  }
  return path;
}

// Opens what the child's standard descriptors become: the output pipe or
// file, the input file, /dev/null for a discarded standard error. False,
// with result.error said, when one cannot be opened.
bool OpenChildFds(const TProcessRequest& request, TChildFds& fds, TProcessResult& result) {
  if (request.outputFile.empty()) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      result.error = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    fds.readOut = pipeFds[0];
    fds.writeOut = pipeFds[1];
  } else {
    fds.writeOut =
        open(request.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fds.writeOut < 0) {
      result.error = "output file " + request.outputFile + ": " + std::strerror(errno);
      return false;
    }
  }
  const std::string input = request.inputFile.empty() ? "/dev/null" : request.inputFile;
  fds.input = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fds.input < 0) {
    result.error = "input file " + input + ": " + std::strerror(errno);
    return false;
  }
  if (request.stdoutOnly) {
    fds.devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fds.devNull < 0) {
      result.error = std::string("/dev/null: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Starts the program in a process group of its own, with default signal
// dispositions and an empty mask; the parent's end of the output is closed
// afterwards. -1, with result.error said, when the start failed.
pid_t SpawnChild(const std::string& path, const std::string& program,
                 const TProcessRequest& request, TChildFds& fds, TProcessResult& result) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds.input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds.writeOut, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, request.stdoutOnly ? fds.devNull : fds.writeOut,
                                   STDERR_FILENO);
  if (!request.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.workingDir.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  std::vector<std::string> envp = BuildEnvironment(request.environment);
  std::vector<char*> argvPointers = CPointers(argv);
  std::vector<char*> envpPointers = CPointers(envp);

  RestoreDefaultChildSignal();
  pid_t pid = -1;
  int spawnError = posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPointers.data(),
                               envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds.writeOut);
  fds.writeOut = -1;
  if (spawnError != 0) {
    result.error = path + ": " + std::strerror(spawnError);
    return -1;
  }
  return pid;
}

// Watches a started child until it ends: keeps its output, passes a request
// to end on to its group (SIGKILL after the grace period) and kills the
// group at the time limit.
class TChildWatch {
 public:
  TChildWatch(pid_t pid, const std::string& path, const TProcessRequest& request, int readFd,
              TProcessResult& result)
      : pid_(pid),
        path_(path),
        limited_(request.timeLimitSeconds > 0),
        deadline_(Clock::now() + std::chrono::seconds(request.timeLimitSeconds)),
        readFd_(readFd),
        pipeOpen_(readFd >= 0),
        processFd_(OpenProcessDescriptor(pid)),  // -1 on kernels without pidfd
        wakeFd_(TerminationWakeFd()),
        result_(result),
        output_(result) {
    if (readFd_ >= 0) fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL) | O_NONBLOCK);
  }
  ~TChildWatch() {
    if (processFd_ >= 0) close(processFd_);
  }
  TChildWatch(const TChildWatch&) = delete;
  TChildWatch& operator=(const TChildWatch&) = delete;

  void Run() {
    for (;;) {
      pid_t done = waitpid(pid_, &status_, WNOHANG);
      if (done == pid_) break;
      ForwardTermination();
      if (done < 0 && errno != EINTR) {
        result_.outcome = TProcessResult::Outcome::kWaitFailed;
        result_.error = path_ + ": waitpid: " + std::strerror(errno);
        FinishOutput();
        return;
      }
      int waitMs = -1;
      if (limited_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
          KillAtLimit();
          return;
        }
        waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
      }
      WaitForOutputOrEnd(waitMs);
    }
    // A time-limited tool may leave background children in its group; they
    // end with it rather than outliving the limit, and so do those of a run
    // that was asked to end. (The group id stays reserved while any member
    // lives, so no other process is hit.)
    if (limited_ || result_.interrupted) kill(-pid_, SIGKILL);
    FinishOutput();
    DecodeWaitStatus(status_, result_);
  }

 private:
  void ForwardTermination() {
    int signal = TerminationSignal();
    if (signal == 0) return;
    if (!result_.interrupted) {
      // The program and what it started hear it too, and get time to end.
      result_.interrupted = true;
      kill(-pid_, signal);
      killAt_ = Clock::now() + std::chrono::seconds(kTerminationGraceSeconds);
    } else if (Clock::now() >= killAt_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
    }
  }

  void KillAtLimit() {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    FinishOutput();
    result_.outcome = TProcessResult::Outcome::kTimedOut;
    result_.exitCode = TOSSpecific::kSpawnTimedOut;
  }

  // Sleeps until output arrives, the child ends, a request to end comes or
  // `waitMs` (-1: no limit) has passed.
  void WaitForOutputOrEnd(int waitMs) {
    // Without a process descriptor the end is looked for every few ms.
    if (processFd_ < 0) waitMs = waitMs < 0 ? 5 : std::min(waitMs, 5);
    if (result_.interrupted) waitMs = waitMs < 0 ? 100 : std::min(waitMs, 100);  // the grace period
    pollfd entries[3];
    nfds_t count = 0;
    if (pipeOpen_) entries[count++] = pollfd{readFd_, POLLIN, 0};
    if (processFd_ >= 0) entries[count++] = pollfd{processFd_, POLLIN, 0};
    if (wakeFd_ >= 0 && !result_.interrupted) entries[count++] = pollfd{wakeFd_, POLLIN, 0};
    if (poll(entries, count, waitMs) > 0 && pipeOpen_ && entries[0].revents != 0) {
      pipeOpen_ = Drain(readFd_, output_);
    }
  }

  void FinishOutput() {
    if (pipeOpen_) Drain(readFd_, output_);
    output_.Finish();
  }

  const pid_t pid_;
  const std::string& path_;
  const bool limited_;
  const Clock::time_point deadline_;
  const int readFd_;
  bool pipeOpen_;
  const int processFd_;
  const int wakeFd_;
  TProcessResult& result_;
  TOutputKeeper output_;
  int status_ = 0;
  Clock::time_point killAt_{};  // once the run was asked to end
};

}  // namespace

TProcessResult PosixRunProcess(TOSEnv* env, const TProcessRequest& request) {
  TProcessResult result;
  const std::string program = TrimTrailingBlanks(request.program);
  const std::string path = ResolveProgram(env, request, program, result);
  if (path.empty()) return result;
  TChildFds fds;
  if (!OpenChildFds(request, fds, result)) return result;
  const pid_t pid = SpawnChild(path, program, request, fds, result);
  if (pid < 0) return result;
  TChildWatch(pid, path, request, fds.readOut, result).Run();
  return result;
}

}  // namespace NORXZPK20
