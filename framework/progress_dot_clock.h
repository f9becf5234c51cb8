#pragma once
// When the next progress dot of a running step is due: every 3 seconds or
// more since the clock was last restarted, on a monotonic clock (wall-clock
// jumps neither stop nor flood the dots).

#include <chrono>

class ProgressDotClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kInterval{3};

  void restart(Clock::time_point now) { last_ = now; }
  // True when a dot is due at `now`; the clock then restarts from `now`.
  Clock::time_point due() const { return last_ + kInterval; }
  bool tick(Clock::time_point now) {
    if (now - last_ < kInterval) return false;
    last_ = now;
    return true;
  }

 private:
  Clock::time_point last_{};
};
