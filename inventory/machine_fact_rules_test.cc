/*
 * Table-driven checks of the OS-id and architecture rules. The table also pins down the order of
 * the tests: a type found in the table wins over any build text, SUSE is tested before Red Hat,
 * and a SUSE text without a matching release falls through to the Red Hat tests.
 */
#include "inventory/machine_fact_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(OperatingSystemId, TypeTableThenBuildText) {
  struct Case {
    std::uint16_t osType;
    const char* buildId;
    bool win61Workstation;
    std::uint16_t id;
  } cases[] = {
      {69, "", false, 103},  {73, "SUSE 10 ", false, 103},  // the type wins over the text
      {67, "", false, 105},  {71, "", false, 105},  {58, "", false, 102},
      {75, "", false, 108},  {76, "", false, 109},  {80, "", false, 104},
      {82, "", false, 109},  {82, "", true, 110},   {83, "", true, 110},
      {78, "", false, 302},  {81, "", false, 304},
      {36, "SUSE Linux Enterprise Server 9 (x86_64)", false, 205},
      {36, "SUSE Linux Enterprise Server 11 SP1", false, 207},
      {36, "SUSE Red Hat release 4 8 ", false, 204},     // SUSE is tested first
      {36, "SUSE Linux Enterprise Server 12", false, 0},  // SUSE without a known release
      {36, "SUSE Linux Enterprise Server 11", false, 0},  // no blank behind the number
      {36, "SUSE Red Hat release 5", false, 203},         // SUSE unknown falls through to Red Hat
      {36, "Red Hat Enterprise Linux Server release 5.4 (Tikanga)", false, 203},
      {36, "Red Hat Enterprise Linux AS release 3 (Taroon)", false, 201},
      {36, "Red Hat Enterprise Linux release 6", false, 0},
      {36, "Debian GNU/Linux 12", false, 0},
  };
  // Every row is checked even after one fails, and the streamed type and build text name the
  // failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(OperatingSystemIdFor(c.osType, c.buildId, c.win61Workstation), c.id)
        << c.osType << " " << c.buildId;
  }
}

// Types 70 and 82 are in the 64-bit list and 69 is not. Type 36 is in no list, so its result
// depends on the platform text alone.
TEST(Architecture, SixtyFourBitTypesOrPlatformText) {
  EXPECT_EQ(ArchitectureFor(70, ""), 2);
  EXPECT_EQ(ArchitectureFor(82, ""), 2);
  EXPECT_EQ(ArchitectureFor(69, ""), 1);
  EXPECT_EQ(ArchitectureFor(36, "x86_64"), 2);
  EXPECT_EQ(ArchitectureFor(36, "i686"), 1);
  EXPECT_EQ(ArchitectureFor(36, ""), 1);  // a null platform reads as ""
}

}  // namespace
