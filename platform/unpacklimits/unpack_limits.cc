/*
 * Checks the sizes an archive declares before it is unpacked. TUnpackBudget sums the entries'
 * sizes and reports the first limit the sum breaks, and FindOverlap reports two entries whose
 * claimed byte ranges share a byte.
 */
#include "platform/unpacklimits/unpack_limits.h"

#include <algorithm>
#include <limits>

namespace NORXZPK20 {

void TUnpackBudget::Add(std::uint64_t bytes) {
  // The sum saturates at 2^64-1: adding ~0 twice leaves the total at the maximum instead of
  // wrapping around to a small number.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total_;
  total_ += std::min(bytes, room);
}

std::string TUnpackBudget::Refusal() const {
  if (total_ > kMaxUnpackedBytes)
    return "the archive would unpack to " + std::to_string(total_) + " bytes, more than the limit of " +
           std::to_string(kMaxUnpackedBytes);
  // The cap is tested first, so its message wins. The ratio applies only above 64 MiB, and integer
  // division lets the total exceed it by up to 199 bytes: an archive of 1 MiB may declare 200 MiB
  // plus 199 bytes.
  if (total_ > kUnpackRatioFreeBytes && total_ / kMaxUnpackRatio > archiveBytes_)
    return "the archive of " + std::to_string(archiveBytes_) + " bytes would unpack to " +
           std::to_string(total_) + " bytes, more than " + std::to_string(kMaxUnpackRatio) +
           " times its size";
  return "";
}

std::optional<std::string> FindOverlap(std::vector<TClaimedRange> ranges) {
  // Zero-length ranges are removed first, so one that starts inside another range is not reported.
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                              [](const TClaimedRange& r) { return r.length == 0; }),
               ranges.end());
  std::sort(ranges.begin(), ranges.end(),
            [](const TClaimedRange& a, const TClaimedRange& b) { return a.start < b.start; });
  // The range reaching furthest so far: a later start below its end overlaps it.
  const TClaimedRange* furthest = nullptr;
  std::uint64_t furthestEnd = 0;
  // Ranges are half-open, so {0,10} and {10,5} touch without overlapping.
  for (const TClaimedRange& range : ranges) {
    if (furthest != nullptr && range.start < furthestEnd)
      return "\"" + furthest->name + "\" and \"" + range.name + "\" overlap";
    // The end saturates at 2^64-1, so a range running past 2^64 still covers every later start.
    // For example, start 2^64-11 with length 100 ends at 2^64-1, and a range starting at 2^64-6
    // overlaps it.
    const std::uint64_t end =
        range.length > std::numeric_limits<std::uint64_t>::max() - range.start
            ? std::numeric_limits<std::uint64_t>::max()
            : range.start + range.length;
    if (furthest == nullptr || end > furthestEnd) {
      furthest = &range;
      furthestEnd = end;
    }
  }
  return std::nullopt;
}

}  // namespace NORXZPK20
