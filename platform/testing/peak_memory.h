#pragma once
// How much more memory this test process held at its peak (resident set)
// than when a measurement started: for tests that a hostile peer cannot
// make the code take more than a bound. Test code only.

#include <cstdint>

class PeakMemoryMeter {
 public:
  // Starts the measurement: the peak becomes what is resident now.
  PeakMemoryMeter();
  // The rise of the peak since the start, in bytes (0 when it did not rise).
  std::uint64_t growth() const;

 private:
  std::uint64_t start_;
};
