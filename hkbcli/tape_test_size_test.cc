#include "hkbcli/tape_test_size.h"

#include <gtest/gtest.h>

namespace hkbcli {
namespace {

TEST(TapeCapacity, ReadsTheNumberAfterTheTargetsSeparator) {
  const struct {
    std::string line, target;
    std::int64_t mb;
  } cases[] = {
      {"/dev/nst0 : 1024|LTO-3", "/dev/nst0", 1024},
      {"/dev/nst0 : 1024", "/dev/nst0", 1024},
      {"/dev/nst0 :  800 MB|", "/dev/nst0", 800},
      {"/dev/nst1 : 1024|", "/dev/nst0", 0},     // another tape
      {"/dev/nst0 1024|", "/dev/nst0", 0},       // no " : "
      {"/dev/nst0 : none|", "/dev/nst0", 0},     // no number
      {"", "/dev/nst0", 0},
      {std::string(70, ' ') + "/dev/nst0 : 1024|", "/dev/nst0", 0},  // past 79 characters
      {"/dev/nst0 : 3000000|", "/dev/nst0", 3000000},
  };
  for (const auto& c : cases) EXPECT_EQ(TapeCapacityMB(c.line, c.target), c.mb) << c.line;
}

TEST(TapeTestSize, BlocksAndMinutesOfTheAnswer) {
  const struct {
    const char* answer;
    std::int64_t capacity;
    std::uint64_t blocks, minutes;
  } cases[] = {
      {"full", 1024, 2097152, 17},
      {"5000", 1024, 2097152, 17},   // more than the tape holds: the capacity
      {"10", 1024, 20480, 1},        // under a minute shows as 1
      {"-5", 1024, 2097152, 17},     // below 0: the capacity
      {"abc5", 1024, 0, 1},          // a digit, but no leading number
      {"512MB", 1024, 1048576, 8},
      {"full", 3000000, 6144000000ull, 50000},  // a large tape does not overflow
      {"2000000", 3000000, 4096000000ull, 33333},
  };
  for (const auto& c : cases) {
    TTapeTestSize size = TapeTestSize(c.answer, c.capacity);
    EXPECT_EQ(size.blocks, c.blocks) << c.answer << " of " << c.capacity;
    EXPECT_EQ(size.minutes, c.minutes) << c.answer << " of " << c.capacity;
  }
}

}  // namespace
}  // namespace hkbcli
