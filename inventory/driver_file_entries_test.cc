/*
 * Tests entry expansion, driver-name extraction, name matching in both argument orders, and when
 * two entry lists overlap.
 */
#include "inventory/driver_file_entries.h"

#include <gmock/gmock.h>

namespace {

using Texts = std::vector<std::string>;

TEST(DriverFileEntry, PrefixesAndAlternativesExpand) {
  const struct {
    const char* entry;
    Texts expanded;
  } cases[] = {
      {"drv2300-#9.1.7", {"drv2300-#9.1.7"}},
      {"Tape:drv-#1.0", {"drv-#1.0"}},
      {"xTape:drv-#1.0", {":drv-#1.0"}},  // the first five characters go wherever "Tape:" stands
      {"Changer:chg-#2.0", {"chg-#2.0"}},
      {"{drva,drvb}2x-#1.0", {"drva2x-#1.0", "drvb2x-#1.0"}},
      {"pre{a,b}", {"a", "b"}},
      {"{a,,b}-#1", {"a-#1", "-#1", "b-#1"}},
      {"Tape:{st,osst}-#3", {"st-#3", "osst-#3"}},
      {"open{a,b-#1", {"open{a,b-#1"}},  // no closing brace: one entry as it is
      {"a}b{c", {"a}b{c"}},
      {"", {""}},
  };
  // Each case lists the expansions in order; an empty entry still gives one empty text.
  for (const auto& c : cases) EXPECT_EQ(expandDriverFileEntry(c.entry), c.expanded) << c.entry;
  // Only the text before the first "-#" counts, however many follow.
  EXPECT_EQ(getDriverName("drv-#1.0-#2"), "drv");
  EXPECT_EQ(getDriverName("nodash"), "nodash");
}

TEST(DriverFileEntry, NamePatterns) {
  const struct {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"drv2[23]00", "drv2300", true},  {"drv2[23]00", "drv2400", false}, {"drv2?00", "drv2500", true},
      {"drv230", "drv2300", false},     {"drv2300", "drv230", false},     {"drv2300", "drv2300", true},
      {"drv2[?]00", "drv2x00", true},   {"[ab]", "[bc]", true},           {"[ab]", "[cd]", false},
      {"a[]b", "axb", false},           {"a[]b", "a?b", true},            {"dr[v", "dr[v", true},
      {"dr[v", "drxv", false},          {"", "", true},                   {"", "a", false},
      {"Drv", "drv", false},
  };
  // Each pair is checked in both orders, so every case also asserts that matching is symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(matchNamePattern(c.a, c.b), c.match) << c.a << " / " << c.b;
    EXPECT_EQ(matchNamePattern(c.b, c.a), c.match) << c.b << " / " << c.a;
  }
  // The shorter "c" occurs in "abc"; an empty position fails against a character but matches "?".
  EXPECT_TRUE(matchPatternPosition("abc", "c"));
  EXPECT_FALSE(matchPatternPosition("", "a"));
  EXPECT_TRUE(matchPatternPosition("", "?"));
}

TEST(DriverFileEntry, ListsOverlapWhenEitherIsEmptyOrSomeNamesMatch) {
  using Entries = std::vector<std::string_view>;
  // An empty list overlaps any list without any names being compared.
  EXPECT_TRUE(driverFilesOverlap(Entries{}, Entries{"a-#1"}));
  EXPECT_TRUE(driverFilesOverlap(Entries{"a-#1"}, Entries{}));
  EXPECT_TRUE(driverFilesOverlap(Entries{"a-#1", "b-#2"}, Entries{"c-#1", "b-#9"}));
  // "a" and "ab" differ in length, so they do not match despite a common first character.
  EXPECT_FALSE(driverFilesOverlap(Entries{"a-#1"}, Entries{"ab-#1"}));
  // "[12]" holds '2', so it matches the plain "drv2".
  EXPECT_TRUE(driverFilesOverlap(Entries{"drv[12]-#1"}, Entries{"drv2-#3"}));
}

}  // namespace
