#include "base/association_template.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateParse, EntriesKeysValuesAndIgnoredLines) {
  Template t = ParseTemplate(
      "key: before any section\n"
      "# comment: with a colon\n"
      "[template]\n"
      "TName: Network firmware\n"
      "[match]\n"
      "UName: lan\n"
      "UName:lan\n"
      " UName: lan\n"
      "UName:\n"
      "UVersion: \n"
      "no colon here\n"
      "\n"
      "UUrl: http://host:80/x\n"
      "[]\n"
      "Ignored: under the empty name\n"
      "[other\n"
      "UOther: under a header without bracket\n"
      "[values]\n"
      "AName: one\n"
      "AName: two\n"
      "[match]\n"
      "UAgain: continues the first list\n"
      "[empty]\n"
      "ULast: no final line feed");
  EXPECT_EQ(TemplateTitle(t), "Network firmware");
  TemplateSection match = {{"UName", "lan"}, {"UName", "an"},  {" UName", "lan"},
                           {"UName", ""},    {"UVersion", ""}, {"UUrl", "http://host:80/x"},
                           {"UAgain", "continues the first list"}};
  EXPECT_EQ(t["match"], match);
  EXPECT_EQ(t["values"], (TemplateSection{{"AName", "one"}, {"AName", "two"}}));
  EXPECT_EQ(t["other"], (TemplateSection{{"UOther", "under a header without bracket"}}));
  // Sections without entries are not in the map: the empty name, and a
  // section whose only line has no line feed.
  EXPECT_EQ(t.count(""), 0u);
  EXPECT_EQ(t.count("empty"), 0u);
}

TEST(TemplateParse, CarriageReturnsOfCrLfFiles) {
  // Only the first CR behind each cut line is removed, so the first line
  // keeps its CR: a header still opens its section because the name ends at
  // "]", and the values of later lines arrive clean.
  Template t = ParseTemplate("[match]\r\nUName: lan\r\nUType: fw\r\n");
  EXPECT_EQ(t["match"], (TemplateSection{{"UName", "lan"}, {"UType", "fw"}}));

  // One CR is removed per cut line, wherever it stands, also lines ahead.
  const std::pair<const char*, TemplateSection> cases[] = {
      {"[x]\nA: 1\r\r\nB: 2\n", {{"A", "1\r"}, {"B", "2"}}},
      {"[x]\nA: 1\nB: 2\nC: 3\r\r\r\n", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
      {"[x]\nA: 1\nB: 2\nC: 3\r\r\r\r\n", {{"A", "1"}, {"B", "2"}, {"C", "3\r"}}},
      {"[x]\nA: 1\r\r\r\r\nB: 2\n", {{"A", "1\r\r\r"}, {"B", "2"}}},
      {"[x]\nA: \r1\nB: \r2\r\nC: 3\n", {{"A", "1"}, {"B", "2\r"}, {"C", "3"}}},
  };
  for (const auto& [text, entries] : cases) {
    EXPECT_EQ(ParseTemplate(text)["x"], entries) << ::testing::PrintToString(std::string(text));
  }
}

TEST(TemplateParse, LargeTemplatesOfShortLinesAreReadInOnePass) {
  std::string text = "[x]\r\n";
  for (int i = 0; i < 400000; ++i) text += "K: " + std::to_string(i % 10) + "\r\n";
  Template t = ParseTemplate(text);
  ASSERT_EQ(t["x"].size(), 400000u);
  EXPECT_EQ(t["x"].back(), (TemplateSection::value_type{"K", "9"}));
}

TEST(TemplateParse, EmptyAndCommentOnlyFilesGiveEmptyTemplates) {
  EXPECT_TRUE(ParseTemplate("").empty());
  EXPECT_TRUE(ParseTemplate("# only\n[match]\n").empty());
  EXPECT_EQ(TemplateTitle(ParseTemplate("[values]\nAx: 1\n")), "");
}

TEST(TemplateFileName, ContainsQltAndNoTilde) {
  struct {
    const char* name;
    bool accepted;
  } cases[] = {{"x.qlt", true},  {"x.qlt.bak", true}, {"a.qltb", true}, {"x.qlt~", false},
               {"~x.qlt", false}, {"X.QLT", false},   {"x.ql", false},  {"qlt", false}};
  for (const auto& c : cases) EXPECT_EQ(IsTemplateFileName(c.name), c.accepted) << c.name;
}

}  // namespace
