/*
 * Checks VersionValue ordering with a table of pairs, each compared in both directions, then
 * checks the plain string mode and the tokens that getTokens keeps.
 */
#include "base/version_value.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
  const char* first;
  const char* other;
  int expected;  // sign of the result in token mode
};

// The swapped comparison is checked through its sign, so the table needs one expected value per
// pair.
int signOf(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

TEST(VersionValue, TokenModeOrdersVersionPairs) {
  // For example, "1..2" against "1.0.2" compares an empty token with "0". Zeros are kept when a
  // token is all zeros, so the empty run loses and the result is -1. "a1b" beats "a001" because 1
  // equals 001 and the leftover "b" beats nothing.
  const VersionCase cases[] = {
      {"1.0A", "1.0a", 0},
      {"1.02", "1.2", 0},
      {"1.0", "1.00", 0},
      {"1.0.0", "1.0", 1},
      {"1", "1.0", -1},
      {"1.0", "1", 1},
      {"1.10", "1.9", 1},
      {"1.2b", "1.2a", 1},
      {"1.2", "1.2a", -1},
      {"1.2a", "1.2", 1},
      {"1.a", "1.1", -1},
      {"1..2", "1.0.2", -1},
      {"", "1", -1},
      {"1", "", 1},
      {"", "", 0},
      {"v1.2", "1.2", -1},
      {"a1b", "a001", 1},
      {"000", "0", 0},
      {"2.0 (abc)", "2.0 (abd)", -1},
      // Digit runs longer than any machine integer compare by value.
      {"1.123456789012345678901234567890", "1.123456789012345678901234567891", -1},
      {"100000000000000000000000", "99999999999999999999999", 1},
      {"4294967296", "4294967295", 1},
      {"1.000000000000000000000000000005", "1.5", 0},
      {"a99999999999999999999999b", "a99999999999999999999999c", -1},
  };
  for (const VersionCase& c : cases) {
    int result = VersionValue(c.first).compare(c.other, false);
    EXPECT_EQ(result, c.expected) << '"' << c.first << "\" vs \"" << c.other << '"';
    // The order is antisymmetric: swapping the operands flips the sign.
    EXPECT_EQ(signOf(VersionValue(c.other).compare(c.first, false)), -c.expected)
        << '"' << c.other << "\" vs \"" << c.first << '"';
  }
}

TEST(VersionValue, StringModeIsPlainByteOrderOfLowerCasedTexts) {
  // Byte order sees '1' below '9' at the third character, while token mode compares 10 with 9.
  EXPECT_LT(VersionValue("1.10").compare("1.9", true), 0);
  EXPECT_GT(VersionValue("1.10").compare("1.9", false), 0);
  EXPECT_EQ(VersionValue("ABC").compare("abc", true), 0);
  EXPECT_LT(VersionValue("ab").compare("abc", true), 0);
  // Bytes above 127 are larger than ASCII, not negative.
  EXPECT_GT(VersionValue("a\xe9").compare("az", true), 0);
}

TEST(VersionValue, TokensKeepEmptySeparatorsButNoEmptyTail) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(VersionValue("1.2.3").getTokens(), (Tokens{"1", "2", "3"}));
  EXPECT_EQ(VersionValue("1..2").getTokens(), (Tokens{"1", "", "2"}));
  EXPECT_EQ(VersionValue("1.2.").getTokens(), (Tokens{"1", "2"}));
  EXPECT_EQ(VersionValue(".5").getTokens(), (Tokens{"", "5"}));
  EXPECT_EQ(VersionValue("A12b-3").getTokens(), (Tokens{"a12b", "3"}));
  // The blank and the "(" each end a token, which gives an empty one. The closing ")" leaves an
  // empty tail, which is dropped.
  EXPECT_EQ(VersionValue("1.0 (abc)").getTokens(), (Tokens{"1", "0", "", "abc"}));
  EXPECT_TRUE(VersionValue("").getTokens().empty());
}

}  // namespace
