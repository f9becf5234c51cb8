/*
 * Tests extraction on sample version texts, and checks that an engine give-up yields "" with a
 * reason while a later call still succeeds.
 */
#include "inventory/dotted_version.h"

#include <gtest/gtest.h>

namespace {

// Texts without a blank on both sides of the dotted run, such as "1.10" or "Version 1.10", give
// "".
TEST(DottedVersion, ShortestDottedRunBetweenWhitespace) {
  const struct {
    const char* text;
    const char* version;
  } cases[] = {
      {"Version 1.10 build", "1.10"},
      {"Release 2.2.0 (RHEL 5)", "2.2.0"},
      {"1.10", ""},
      {"Version 1.10", ""},
      {" a b.c d ", "a b.c"},  // shortest from the first blank on, not the shortest token
      {"x\n1.2\ny", "1.2"},
      {"\t3.4\t", "3.4"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extractDottedVersion(c.text), c.version) << c.text;
}

TEST(DottedVersion, TextTheEngineGivesUpOnIsNoMatch) {
  std::string words;
  // The 500 pairs of " a" hold no dot, and the test expects the engine to give up on them rather
  // than simply find no match.
  for (int i = 0; i < 500; ++i) words += " a";
  std::string failure;
  EXPECT_EQ(extractDottedVersion(words, &failure), "");
  EXPECT_FALSE(failure.empty());
  failure.clear();
  EXPECT_EQ(extractDottedVersion(" 1.2 ", &failure), "1.2");
  EXPECT_TRUE(failure.empty());
}

}  // namespace
