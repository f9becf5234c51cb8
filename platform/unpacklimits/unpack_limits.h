#pragma once
// Limits that keep a hostile archive (a "bomb") from filling the disk or
// spending minutes inflating: checked against the sizes an archive declares,
// before anything is unpacked. The readers also stop an entry that unpacks to
// more than it declares, so the declared sizes bound the real work.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace NORXZPK20 {

// No archive unpacks to more than this in total.
inline constexpr std::uint64_t kMaxUnpackedBytes = 4ull << 30;  // 4 GiB
// Above this total, the total may be at most kMaxUnpackRatio times the
// archive's own size (deflate reaches about 1000:1 only on runs of one byte).
inline constexpr std::uint64_t kUnpackRatioFreeBytes = 64ull << 20;  // 64 MiB
inline constexpr std::uint64_t kMaxUnpackRatio = 200;

// Adds up the declared sizes of an archive's entries (saturating, so no sum
// of hostile sizes wraps around).
class TUnpackBudget {
 public:
  explicit TUnpackBudget(std::uint64_t archiveBytes) : archiveBytes_(archiveBytes) {}
  void Add(std::uint64_t bytes);
  std::uint64_t Total() const { return total_; }
  // Why the archive is refused, or "" when its total is within the limits.
  std::string Refusal() const;

 private:
  std::uint64_t archiveBytes_;
  std::uint64_t total_ = 0;
};

// A stretch of bytes an entry claims, inside the archive or inside one
// compressed stream of it.
struct TClaimedRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::string name;  // the entry, for the message
};

// "\"a\" and \"b\" overlap" for the first two ranges (by start) that share a
// byte, or none. Empty ranges share nothing. Entries that share their bytes
// let a small archive unpack to many times its size.
std::optional<std::string> FindOverlap(std::vector<TClaimedRange> ranges);

}  // namespace NORXZPK20
