/*
 * Checks the exceptions-file parser, the blank splitter, the first-applying-exception search and
 * the prefix comparison against small texts and hand-made update subjects.
 */
#include "inventory/update_exceptions.h"

#include <gmock/gmock.h>

#include <map>

namespace {

using Texts = std::vector<std::string>;
using Views = std::vector<std::string_view>;
using Entries = UpdateException;

// Each case gives a file text and the exceptions expected from it. The cases show that entries
// before any header are dropped, that a repeated header name starts a second exception, that
// entries after "[]" are lost, and that CRLF line ends give the same entries as LF.
TEST(UpdateExceptions, SectionsStartExceptionsAndEmptyHeadersEndThem) {
  const struct {
    const char* text;
    std::vector<Entries> exceptions;
  } cases[] = {
      {"", {{}}},
      {"# only a comment\nUidentificationCode: ignored\n", {{}}},
      {"[a]\nUidentificationCode: x_\n[a]\nUcategory: c\n", {{{"UidentificationCode", "x_"}}, {{"Ucategory", "c"}}}},
      {"[a]\nK: 1\n[]\nK: dropped\n[b]\nK: 2\n", {{{"K", "1"}}, {{"K", "2"}}}},
      {"before: ignored\n[a]\nK:v\nK: last without line end", {{{"K", ""}}}},
      {"[a]\r\nK: 1\r\nL: 2\r\n", {{{"K", "1"}, {"L", "2"}}}},
      {"[]\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUpdateExceptions(c.text), c.exceptions) << c.text;
}

TEST(UpdateExceptions, SplitOnEveryBlank) {
  EXPECT_EQ(splitOnBlanks("7979 7980"), (Texts{"7979", "7980"}));
  EXPECT_EQ(splitOnBlanks("7979  7980"), (Texts{"7979", "", "7980"}));
  EXPECT_EQ(splitOnBlanks(" x "), (Texts{"", "x", ""}));
  // The empty text still gives one piece, the empty string.
  EXPECT_EQ(splitOnBlanks(""), (Texts{""}));
}

TEST(UpdateExceptions, FirstApplyingExceptionGivesItsIds) {
  // The exceptions are listed in the order they are tested: machine type, driver file, property,
  // then the one-letter key "U" with its entry value.
  std::vector<UpdateException> exceptions = ParseUpdateExceptions(
      "[machine]\nUapplicableMachineType: 8888  7979\nUidentificationCode: m_\n"
      "[machine pair]\nUapplicableMachineType: 7980 7979\nUidentificationCode: pair_\n"
      "[driver]\nUdriverFiles: megasas-#4\nUidentificationCode: d1_\nUidentificationCode: d2_\n"
      "[property]\nUcategory: RAID\nUidentificationCode: p_\n"
      "[key of one letter]\nU: \nUidentificationCode: empty_\n");
  std::map<std::string, std::string> properties = {{"category", "RAID"}};
  ExceptionSubject update{"7979", {"megasas-#4.10"}, [&](const std::string& name) { return properties[name]; }};
  // "7979" is the third piece of "8888  7979": the first exception applies.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), Views{"m_"});
  update.machineType = "7980";
  // 7980 is not a piece of "8888  7979", so the first exception fails and the second one, "7980
  // 7979", applies.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), Views{"pair_"});
  update.machineType = "1234";
  // No machine-type condition holds for 1234, and "megasas-#4.10" starts with "megasas-#4", so the
  // driver exception gives both of its ids in file order.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), (Views{"d1_", "d2_"}));
  update.driverFiles = {"megaraid-#4"};
  // "megaraid-#4" fails the driver prefix, and the category "RAID" matches exactly.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), Views{"p_"});
  // The comparison is case-sensitive, so "raid" no longer matches "RAID".
  properties["category"] = "raid";
  // A key of one letter names the empty property, whose text is "" here.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), Views{"empty_"});
  properties[""] = "x";
  // Now the empty property reads "x", so no exception applies and the result is empty.
  EXPECT_EQ(FirstExceptionIds(exceptions, update), Views{});
  // An exception with ids only applies to every update.
  const std::vector<UpdateException> idsOnly = ParseUpdateExceptions("[all]\nUidentificationCode: a_\n");
  EXPECT_EQ(FirstExceptionIds(idsOnly, update), Views{"a_"});
}

TEST(UpdateExceptions, SamePrefixUsesTheFirstPrefixOfTheFirstId) {
  // "orx_dd_" comes before "orx_dd_sas" in the list, so the first case is decided by the shorter
  // prefix, which both ids share.
  const std::vector<std::string_view> ids = {"orx_dd_", "orx_dd_sas"};
  EXPECT_TRUE(sameExceptionPrefix("orx_dd_sas1", "orx_dd_net", ids));  // "orx_dd_" decides
  EXPECT_FALSE(sameExceptionPrefix("orx_dd_sas1", "orx_fw_sas", ids));
  EXPECT_FALSE(sameExceptionPrefix("orx_fw_x", "orx_fw_x", ids));       // no prefix of the first id
  EXPECT_FALSE(sameExceptionPrefix("a", "a", {}));
}

}  // namespace
