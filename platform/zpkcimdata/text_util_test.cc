/*
 * Table-driven checks of LeadingNumber and EscapeMarkup. Each failing case prints its input.
 */
#include "platform/zpkcimdata/text_util.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/zpkcimdata/markup_text.h"

namespace NORXZPK20 {
namespace {

// Twenty-three nines exceed the int64 range, so they saturate at the maximum or the minimum
// depending on the sign. " 1 2" stops at the first blank after the digits.
TEST(LeadingNumber, ReadsLikeAtoiWithoutOverflow) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"12", 12}, {"  7", 7}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-3", -3}, {"+4", 4},
      {"x5", 0}, {" 1 2", 1}, {"99999999999999999999999", kMax},
      {"-99999999999999999999999", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}

// In "bad\xff\xc3", 0xFF never starts a sequence and 0xC3 is cut off at the end of the text, so
// each becomes its own '?'.
TEST(EscapeMarkup, KeepsDocumentsWellFormed) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"a & b <c> \"d\"", "a &amp; b &lt;c&gt; &quot;d&quot;"},
      {"tab\tline\n", "tab\tline\n"},
      {std::string("nul\x01\x1f\x7f", 6), "nul???"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"bad\xff\xc3", "bad??"},                                   // stray and cut bytes
      {"\xed\xa0\x80", "???"},                                    // a surrogate is no character
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMarkup(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace NORXZPK20
