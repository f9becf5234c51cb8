#include "comparison/association_template.h"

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

  // One CR is removed per cut line, wherever it stands.
  Template twice = ParseTemplate("[x]\nA: 1\r\r\nB: 2\n");
  EXPECT_EQ(twice["x"], (TemplateSection{{"A", "1\r"}, {"B", "2"}}));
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
