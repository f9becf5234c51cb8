/*
 * Checks both name lookups against known ids. It also checks that ids absent from the tables (the
 * gaps 3 and 111, 998 next to 999, and the largest uint16 value) get the fallback names.
 */
#include "platform/tables/platform_names.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformNames, OSNames) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "Unable to Determine"}, {2, "VURDOS"},           {106, "Win DC 2000"},
      {109, "Win Server 2008"},   {110, "Windows 7"},      {207, "SLES 11"},
      {303, "VMware ESX 3.5"},    {304, "VMware ESX 4.0"}, {999, "ALL"},
      {998, "Unknown OS"},        {3, "Unknown OS"},       {111, "Unknown OS"},
      {65535, "Unknown OS"},
  };
  // Streaming the id names the failing case in the test output.
  for (const auto& [id, name] : cases) EXPECT_EQ(getOSTypeName(id), name) << id;
}

TEST(PlatformNames, ArchNames) {
  EXPECT_EQ(getArchTypeName(kArchNone), "No Architecture");
  EXPECT_EQ(getArchTypeName(kArch32), "32 bit");
  EXPECT_EQ(getArchTypeName(kArch64), "64 bit");
  // 3 is one past kArch64, so it is not in the table.
  EXPECT_EQ(getArchTypeName(3), "Unknown Arch");
}

}  // namespace
