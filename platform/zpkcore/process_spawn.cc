// Starting programs: posix_spawn with an argument vector, output read through
// a pipe while the program runs, and a time limit that kills its process group.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/zpkcore/os_specific.h"

extern char** environ;

namespace NORXZPK20 {

namespace {

using Clock = std::chrono::steady_clock;

// Merges this process's environment with the overrides, where a later override of the same name
// wins. Entries without '=' are dropped, and the result is in name order because of std::map.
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

// Returns pointers into texts plus a trailing null, as exec-style calls need. texts must stay
// alive and unchanged while the pointers are used.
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
    // Shell convention for a signal death: SIGKILL (9) gives 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
}

// Reads everything available from a non-blocking descriptor; false on EOF.
bool Drain(int fd, std::string& output) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN means the pipe is still open with nothing more for now, so it returns true. Other
    // errors return false, and the caller treats the pipe as closed.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Runs one program and waits for it. Output goes either to outputFile or through a pipe collected
// into result.output, with stdout and stderr sharing one descriptor. A spawn failure returns early
// with result.error set. Otherwise the loop polls the pipe and waitpid until exit or the deadline.
TProcessResult TOSSpecific::RunProcess(const TProcessRequest& request) {
  TProcessResult result;
  const std::string program = TrimTrailingBlanks(request.program);
  if (program.empty()) {
    result.error = "no program given";
    return result;
  }

  int pipeFds[2] = {-1, -1};
  int outputFd = -1;
  if (request.outputFile.empty()) {
    // Both pipe ends are close-on-exec. The child still gets the write end because dup2 onto
    // stdout and stderr clears that flag on the copies.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      result.error = std::string("pipe: ") + std::strerror(errno);
      return result;
    }
  } else {
    outputFd = open(request.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outputFd < 0) {
      result.error = request.outputFile + ": " + std::strerror(errno);
      return result;
    }
  }
  const int childOut = request.outputFile.empty() ? pipeFds[1] : outputFd;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without an input file the child reads /dev/null, so it never waits on this process's stdin.
  const std::string input = request.inputFile.empty() ? "/dev/null" : request.inputFile;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, childOut, STDERR_FILENO);
  if (!request.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.workingDir.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // These signals go back to default disposition in the child, even if this process ignores or
  // handles them.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Group 0 makes the child lead a new process group, so kill(-pid) below reaches its descendants
  // too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  std::vector<std::string> envp = BuildEnvironment(request.environment);
  std::vector<char*> argvPointers = CPointers(argv);
  std::vector<char*> envpPointers = CPointers(envp);

  pid_t pid = -1;
  // posix_spawnp searches PATH when program has no slash. argv[0] is the trimmed program name.
  int spawnError = posix_spawnp(&pid, program.c_str(), &actions, &attributes,
                                argvPointers.data(), envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent closes its copy of the write end, so EOF arrives once the child and its descendants
  // close theirs.
  close(childOut);
  if (spawnError != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    result.error = program + ": " + std::strerror(spawnError);
    return result;
  }

  const bool limited = request.timeLimitSeconds > 0;
  // A limit of zero or less means no limit, and the deadline is then never consulted.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeLimitSeconds);
  const int readFd = pipeFds[0];
  // Non-blocking, so Drain stops at EAGAIN instead of waiting for more output.
  if (readFd >= 0) fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);
  bool pipeOpen = readFd >= 0;
  bool exited = false;
  int status = 0;

  // Until the program has ended: read output as it comes, and look at the
  // child at least every 100 ms so that a grandchild holding the pipe open
  // does not keep us waiting after the program itself is gone.
  while (!exited) {
    int waitMs = 100;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        kill(-pid, SIGKILL);
        // The pid is also signalled directly, in addition to its group.
        kill(pid, SIGKILL);
        // Reaps the killed child, retrying on EINTR, so it does not stay a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (pipeOpen) Drain(readFd, result.output);
        if (readFd >= 0) close(readFd);
        result.outcome = TProcessResult::Outcome::kTimedOut;
        result.exitCode = kSpawnTimedOut;
        return result;
      }
      // The poll is shortened to the time left: with 40 ms left it waits 40 ms, not 100.
      waitMs = static_cast<int>(std::min<long long>(waitMs, left.count()));
    }
    if (pipeOpen) {
      pollfd entry{readFd, POLLIN, 0};
      int ready = poll(&entry, 1, waitMs);
      if (ready > 0) pipeOpen = Drain(readFd, result.output);
    } else {
      // With no pipe, as with outputFile or after EOF, it sleeps at most 10 ms between waitpid
      // checks.
      usleep(static_cast<useconds_t>(std::min(waitMs, 10)) * 1000);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) exited = true;
  }
  // Picks up output written between the last poll and the exit.
  if (pipeOpen) Drain(readFd, result.output);
  if (readFd >= 0) close(readFd);
  DecodeWaitStatus(status, result);
  return result;
}

// Returns kSpawnNotStarted or kSpawnTimedOut for those outcomes. Otherwise it returns the exit
// code, or 128 plus the signal number.
int TOSSpecific::SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                              std::string& output, int timeLimitSeconds) {
  TProcessRequest request;
  request.program = program;
  request.args = args;
  request.timeLimitSeconds = timeLimitSeconds;
  TProcessResult result = RunProcess(request);
  output = std::move(result.output);
  switch (result.outcome) {
    case TProcessResult::Outcome::kNotStarted: return kSpawnNotStarted;
    case TProcessResult::Outcome::kTimedOut: return kSpawnTimedOut;
    default: return result.exitCode;
  }
}

std::string TOSSpecific::SpawnProcess(const std::string& program,
                                      const std::vector<std::string>& args,
                                      int timeLimitSeconds) {
  std::string output;
  // The exit code is discarded, and only the collected output is returned.
  SpawnProcess(program, args, output, timeLimitSeconds);
  return output;
}

}  // namespace NORXZPK20
