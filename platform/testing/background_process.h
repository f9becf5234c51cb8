#pragma once
// A server that a test starts in the background, and its end. Test servers
// own nothing that must be saved, so stopping one kills it at once with its
// whole process group (its workers and helpers) and waits until it is gone.
// Test code only; it may use the OS directly.

#include <sys/types.h>

#include <string>
#include <vector>

class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess() { stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Starts `argv` (argv[0] a path) in a process group of its own, standard
  // input from /dev/null, standard output and error appended to
  // `outputFile` (truncated first). False when it cannot be started.
  bool start(const std::vector<std::string>& argv, const std::string& outputFile);
  // Takes over a server that put itself in the background (a daemon named
  // by its pid file); a pid of 0 or less takes over nothing.
  void adopt(pid_t pid);
  // True once a started or adopted server has ended (a child is reaped).
  bool ended();
  // Kills the server with its group (the server's own group when it leads
  // one, else the server alone) and waits until it is gone.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool child_ = false;  // started here, so waited for; an adopted daemon is watched
};
