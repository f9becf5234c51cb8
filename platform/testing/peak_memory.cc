#include "platform/testing/peak_memory.h"

#include <fstream>
#include <string>

namespace {

std::uint64_t peakBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

PeakMemoryMeter::PeakMemoryMeter() {
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = peakBytes();
}

// The kernel updates the peak lazily: it may read a little below the start.
std::uint64_t PeakMemoryMeter::growth() const {
  const std::uint64_t peak = peakBytes();
  return peak > start_ ? peak - start_ : 0;
}

std::uint64_t PeakMemoryMeter::sanitizerAllowance() {
#if defined(__SANITIZE_ADDRESS__)
  return (256u << 20) + (64u << 20);
#else
  return 0;
#endif
}
