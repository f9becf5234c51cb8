#pragma once
// The most memory this test process held at once (its peak resident set),
// measured from a chosen point: for tests that a hostile peer cannot make
// the code take more than a bound. Test code only.

#include <cstdint>

// Starts a new measurement: the peak becomes what is resident now.
void ResetPeakMemory();
// The peak resident set since the last reset (or the start), in bytes.
std::uint64_t PeakMemoryBytes();
