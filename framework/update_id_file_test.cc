/*
 * Checks selectUpdateId against lines that mix a comment line, extra colons, an oversized id and a
 * line without a colon, and against the order in which an OS's own line and the Windows default
 * appear.
 */
#include "framework/update_id_file.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateIdFile, PicksTheLineOfTheOsAndItsPart) {
  // The "huge" line's id saturates and matches nothing; "odd" has no leading digits in
  // "id:with:colons", so it is the first line of id 0.
  const std::vector<std::string> lines = {
      "# rhel5:203:commented out",
      "windows:100:WINDEFAULT",
      "rhel5:203:RHEL5-ID",
      "sles10:206:SLES10-A,SLES10-B",
      "winpe:104:PE-32,PE-64",
      "w2003:103:W2003-OWN",
      "odd:id:with:colons:LAST",
      "huge:99999999999999999999999:NEVER",
      "no separator line",
  };
  struct Case {
    std::uint16_t osId;
    std::uint16_t architecture;
    const char* expected;
  };
  // SLES 206 is cut before the comma whatever the architecture; 302 lies outside 101 to 199, so it
  // keeps the earlier value.
  const Case cases[] = {
      {203, 1, "RHEL5-ID"},   {206, 2, "SLES10-A"},  {104, 2, "PE-64"},
      {104, 1, "PE-32"},      {103, 1, "WINDEFAULT"},  // a Windows id takes the default
      {102, 1, "WINDEFAULT"}, {302, 1, "PREVIOUS"},    // no line: the earlier value stays
      {0, 1, "LAST"},  // an OS id that is no number reads as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectUpdateId(lines, c.osId, c.architecture, "PREVIOUS"), c.expected)
        << "OS " << c.osId << " arch " << c.architecture;
  }
}

TEST(UpdateIdFile, ReadingStopsAtTheOwnLineBeforeTheWindowsDefault) {
  const std::vector<std::string> lines = {"w2003:103:W2003", "windows:100:WINDEFAULT"};
  // Reading stops at the 103 line, so the default that follows is never read and comes back empty.
  EXPECT_EQ(selectUpdateId(lines, 103, 1, ""), "");
  // On 64-bit a value without a comma is returned whole.
  EXPECT_EQ(selectUpdateId({"pe:104:ONLY-ONE"}, 104, 2, ""), "ONLY-ONE");
  // With no lines at all, `previous` itself is cut before its comma.
  EXPECT_EQ(selectUpdateId({}, 207, 1, "A,B"), "A");
}

}  // namespace
