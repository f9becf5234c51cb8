#pragma once
// A request to end the run (SIGTERM, SIGINT or SIGHUP) caught while a
// TTerminationScope lives, instead of killing the process at once: the step
// that opened the scope ends its work in order. A program started through
// the process runner meanwhile gets the signal forwarded to its process
// group and is waited for (up to kTerminationGraceSeconds, then its group is
// killed); what it left in its group is killed when it ends. Outside a scope
// the signals keep the disposition they had.

namespace NORXZPK20 {

inline constexpr int kTerminationGraceSeconds = 10;

class TTerminationScope {
 public:
  TTerminationScope();
  ~TTerminationScope();
  TTerminationScope(const TTerminationScope&) = delete;
  TTerminationScope& operator=(const TTerminationScope&) = delete;
};

// The signal that asked the run to end, 0 when none came (since the process
// started: a request is never taken back).
int TerminationSignal();
// A descriptor that becomes readable when a request comes, for poll; -1
// before the first scope.
int TerminationWakeFd();
// Forgets a request: for tests that run several steps in one process.
void ClearTerminationRequestForTesting();

}  // namespace NORXZPK20
