/*
 * Reads a tape's capacity in MB from the capacity line and turns the user's size answer into a
 * test size: blocks at 2048 per MB, and an estimate at 122880 blocks per minute. Both functions
 * work on plain strings, with no file access.
 */
#include "hkbcli/tape_test_size.h"

#include <algorithm>
#include <limits>

#include "platform/zpkcimdata/text_util.h"

namespace hkbcli {

std::int64_t TapeCapacityMB(const std::string& firstLine, const std::string& target) {
  // A target that begins past character 79 is not found, and the capacity is 0.
  const std::string line = firstLine.substr(0, 79);
  size_t at = line.find(target);
  if (at == std::string::npos) return 0;
  size_t separator = line.find(" : ", at);
  if (separator == std::string::npos) return 0;
  size_t p = separator + 3;
  size_t q = line.find('|', p);
  // The number runs from " : " to the next '|' or the line's end: "/dev/nst0 :  800 MB|" gives "
  // 800 MB", read as 800.
  return NORXZPK20::LeadingNumber(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
}

TTapeTestSize TapeTestSize(const std::string& answer, std::int64_t capacityMB) {
  std::int64_t mb = capacityMB;
  if (answer.find_first_of("0123456789") != std::string::npos) {
    mb = NORXZPK20::LeadingNumber(answer);
  }
  if (mb < 0 || mb > capacityMB) mb = capacityMB;
  // Clamping the MB count keeps mb × 2048 inside 64 bits for any capacity.
  constexpr std::uint64_t kMaxMB = std::numeric_limits<std::uint64_t>::max() / kTapeBlocksPerMB;
  TTapeTestSize size;
  size.blocks = std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(mb, 0)), kMaxMB) *
                kTapeBlocksPerMB;
  // 1024 MB gives 2097152 blocks, and 2097152 / 122880 = 17 minutes. Anything under 122880 blocks
  // shows as 1.
  size.minutes = std::max<std::uint64_t>(size.blocks / kTapeBlocksPerMinute, 1);
  return size;
}

}  // namespace hkbcli
