/*
 * Installs one shared handler for SIGTERM, SIGINT and SIGHUP while at least one TTerminationScope
 * lives; a mutex-guarded depth count lets only the outermost scope install and restore. The
 * handler keeps the first signal and writes a byte to a non-blocking pipe, whose read end callers
 * poll. The pipe is made once and kept for the process.
 */
#include "platform/zpkos/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace NORXZPK20 {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gSignal = 0;
int gWake[2] = {-1, -1};

std::mutex gMutex;
int gDepth = 0;
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int signal) {
  // write() may change errno, which the interrupted code could be reading.
  const int saved = errno;
  // Only the first signal is kept; later ones still wake the pipe.
  if (gSignal == 0) gSignal = signal;
  if (gWake[1] >= 0) (void)!write(gWake[1], "x", 1);
  errno = saved;
}

}  // namespace

TTerminationScope::TTerminationScope() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Nested scopes only count.
  if (gDepth++ > 0) return;
  // If pipe2 fails, gWake stays -1 and the handler skips its write.
  if (gWake[0] < 0) (void)pipe2(gWake, O_CLOEXEC | O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

TTerminationScope::~TTerminationScope() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Only the last scope to end restores the saved dispositions.
  if (--gDepth > 0) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

int TerminationSignal() { return gSignal; }

int TerminationWakeFd() { return gWake[0]; }

void ClearTerminationRequestForTesting() {
  char drained[64];
  while (gWake[0] >= 0 && read(gWake[0], drained, sizeof drained) > 0) {
  }
  gSignal = 0;
}

}  // namespace NORXZPK20
