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
  // What a bound on growth() must allow beyond the code's own memory: under
  // AddressSanitizer freed blocks wait in its quarantine (256 MiB unless
  // ASAN_OPTIONS says otherwise) and shadow memory adds an eighth; else 0.
  static std::uint64_t sanitizerAllowance();

 private:
  std::uint64_t start_;
};
