#include "platform/zpkcore/cim_name.h"

#include <gtest/gtest.h>

namespace NORXZPK20 {
namespace {

TEST(CIMName, EqualityHashAndOrderIgnoreAsciiCaseOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Key", "KEY", true},
      {"ORXTAM_SystemUpdateElement", "orxtam_systemupdateelement", true},  // past one 8-byte word
      {"abcdefgh", "ABCDEFGH", true},                                      // exactly one word
      {"", "", true},
      {"Key", "Keys", false},
      {"a@", "A`", false},    // '@' and '`' sit next to the letters but are no letters
      {"Z[", "z{", false},    // nor are '[' and '{'
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false},  // letters beyond ASCII keep their case
      {"\xC1", "\xE1", false},  // 0xC1 is 'A' with the high bit: not a letter
      {"long_name_with_tail_X", "LONG_NAME_WITH_TAIL_x", true},
      {"long_name_with_tail_X", "long_name_with_tail_Y", false},
      {"ABCDEFG\xC1xyz", "abcdefg\xC1XYZ", true},   // a byte beyond ASCII within a word
      {"ABCDEFG\xC1", "abcdefg\xE1", false},
  };
  const TCIMNameHash hash;
  const TCIMNameLess less;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(CIMNamesEqual(c.a, c.b), c.equal);
    EXPECT_EQ(CIMNameKey(c.a) == CIMNameKey(c.b), c.equal);
    EXPECT_EQ(!less(c.a, c.b) && !less(c.b, c.a), c.equal);
    if (c.equal) {
      EXPECT_EQ(hash(c.a), hash(c.b));
    }
  }
  EXPECT_EQ(CIMNameKey("ORXTAM_SystemUpdate\xC1@[Z`{"), "orxtam_systemupdate\xC1@[z`{");
  TCIMNameMap<int> map{{"Name", 1}};
  EXPECT_EQ(map.count("NAME"), 1u);
  EXPECT_EQ(map.begin()->first, "Name");
}

}  // namespace
}  // namespace NORXZPK20
