#include "platform/unpacklimits/unpack_limits.h"

#include <gtest/gtest.h>

namespace NORXZPK20 {
namespace {

TEST(UnpackBudget, RefusesTotalsOverTheCapOrTheRatio) {
  struct Case {
    std::uint64_t archive;
    std::vector<std::uint64_t> sizes;
    bool refused;
  } cases[] = {
      {1000, {}, false},
      {1000, {kUnpackRatioFreeBytes}, false},             // small totals: any ratio
      {1000, {kUnpackRatioFreeBytes, 1}, true},           // above it, 1000 bytes may give 200000
      {1ull << 30, {2ull << 30, 2ull << 30}, false},      // 4 GiB from 1 GiB
      {1ull << 30, {2ull << 30, 2ull << 30, 1}, true},    // one byte over the cap
      {1, {~0ull, ~0ull}, true},                          // a sum that would wrap
  };
  for (const Case& c : cases) {
    TUnpackBudget budget(c.archive);
    for (std::uint64_t size : c.sizes) budget.Add(size);
    EXPECT_EQ(!budget.Refusal().empty(), c.refused) << c.archive << " " << budget.Total();
  }
}

TEST(FindOverlap, NamesTheFirstPairThatShareBytes) {
  EXPECT_FALSE(FindOverlap({{0, 10, "a"}, {10, 5, "b"}, {100, 1, "c"}}));
  EXPECT_FALSE(FindOverlap({{5, 0, "empty"}, {0, 10, "a"}}));
  EXPECT_EQ(FindOverlap({{20, 5, "b"}, {0, 30, "a"}}), "\"a\" and \"b\" overlap");
  EXPECT_EQ(FindOverlap({{0, 100, "a"}, {0, 100, "same"}}), "\"a\" and \"same\" overlap");
  EXPECT_TRUE(FindOverlap({{~0ull - 10, 100, "wraps"}, {~0ull - 5, 1, "next"}}));  // an end past 2^64
}

}  // namespace
}  // namespace NORXZPK20
