/*
 * Table tests of DecimalPrefix (blanks, signs, trailing text, saturation at both ends) and of the
 * texts UpdateSelectionReasons gives for its codes.
 */
#include "comparison/update_order.h"

#include <gtest/gtest.h>

#include <climits>

#include "comparison/selection_reasons.h"

namespace {

TEST(DecimalPrefix, ReadsTheLeadingNumberAndSaturates) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"120", 120},        {"  450", 450},       {"-7", -7},          {"+8x", 8},
      {"300abc", 300},     {"", 0},              {"abc", 0},          {"- 5", 0},
      {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
  };
  // The quoted text in the failure message makes leading blanks visible, as in "  450".
  for (const Case& c : cases) EXPECT_EQ(DecimalPrefix(c.text), c.value) << '"' << c.text << '"';
}

TEST(UpdateSelectionReasons, TextsByCode) {
  // Code 0, code 8 and the empty text all give the not-set text.
  EXPECT_EQ(UpdateSelectionReasons("0"), "ERROR: Reason not set");
  EXPECT_EQ(UpdateSelectionReasons("1"), "Installed version is back-level");
  EXPECT_EQ(UpdateSelectionReasons("5"), "updateSelection in XML set to never");
  EXPECT_EQ(UpdateSelectionReasons("7"), "update specified via --select option");
  EXPECT_EQ(UpdateSelectionReasons("8"), "ERROR: Reason not set");
  EXPECT_EQ(UpdateSelectionReasons(""), "ERROR: Reason not set");
}

}  // namespace
