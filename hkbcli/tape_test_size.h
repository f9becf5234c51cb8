#pragma once
// The size of a tape read-write test: the capacity that tapeCap.tmp gives for
// a tape, and the blocks and minutes of the amount the user asked for. Counts
// are 64-bit, so the blocks of large tapes do not overflow.

#include <cstdint>
#include <string>

namespace hkbcli {

inline constexpr std::uint64_t kTapeBlocksPerMB = 2048;
inline constexpr std::uint64_t kTapeBlocksPerMinute = 122880;

// The capacity in MB that the first line of tapeCap.tmp gives for `target`
// ("<device> : <MB>|..."); 0 when the line does not name the target, holds no
// " : " after it, or no number there. Only the first 79 characters count.
std::int64_t TapeCapacityMB(const std::string& firstLine, const std::string& target);

struct TTapeTestSize {
  std::uint64_t blocks = 0;
  std::uint64_t minutes = 1;
};

// An answer with a digit is a number of MB (0 when it does not start with
// one); any other answer ("full") means the capacity. A value below 0 or
// above the capacity becomes the capacity; at least one minute is shown.
TTapeTestSize TapeTestSize(const std::string& answer, std::int64_t capacityMB);

}  // namespace hkbcli
