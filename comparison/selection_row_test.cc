/*
 * Checks the three row layouts against expected lines built from a shared headline, and checks
 * that a reused row matches a freshly built one. Records come from TestRecords with the headline
 * properties plus the version properties of each case.
 */
#include "comparison/selection_row.h"

#include <gtest/gtest.h>

#include "comparison/testing/test_records.h"

namespace {

using Props = std::map<std::string, std::string>;

// The trailing blank in "Firmware " checks that stored texts are shown untrimmed.
const Props kHeadline = {{"Name", "Firmware "}, {"Severity", "Critical"}, {"Reboot", "Yes"},
                         {"PkgName", "fw-1"}};

Props With(Props extra) {
  Props props = kHeadline;
  // Extra properties override or add to the headline ones.
  for (auto& [name, value] : extra) props[name] = value;
  return props;
}

MenuLine Headline() {
  return {{"Name", "Firmware "}, {"Severity", "Critical"}, {"Reboot", "Yes"}, {"Update ID", "fw-1"}};
}

TEST(SelectionRow, PlainRowShowsNewAndInstalledVersions) {
  // In "     (KLM200)" there are five blanks: four for the width of "2.10" and the one before the
  // parenthesis; "    (B12)" follows the same rule for "1.0".
  struct Case {
    const char* what;
    Props versions;
    std::string newVersion, installed;
  } cases[] = {
      {"versions and build ids",
       {{"QLPKVersion", "2.10"}, {"QLPKBuildID", "KLM210"}, {"InvVersion", "2.00"},
        {"InvBuildID", "KLM200"}},
       "2.10 (KLM210)", "2.00 (KLM200)"},
      {"undetected version beside a build id",
       {{"QLPKVersion", "2.10"}, {"QLPKBuildID", "KLM210"}, {"InvVersion", "Undetected"},
        {"InvBuildID", "KLM200"}},
       "2.10 (KLM210)", "     (KLM200)"},
      {"nothing installed", {{"QLPKVersion", "2.10"}}, "2.10", "Undetected"},
      {"build id cut before US", {{"QLPKVersion", "1"}, {"InvVersion", "1"}, {"InvBuildID", "KLM20US1"}},
       "1", "1 (KLM20)"},
      {"blanks and 0xFF bytes disappear", {{"QLPKVersion", "1.0"}, {"InvVersion", "1. 0\xff"}},
       "1.0", "1.0"},
      {"equal build id and version shown once", {{"QLPKVersion", "ABC"}, {"QLPKBuildID", "ABC"}},
       "ABC", "Undetected"},
      {"undetected offered build id", {{"QLPKVersion", "3"}, {"QLPKBuildID", "Undetected"}}, "3",
       "Undetected"},
      {"a text that is no version beside a build id is dropped",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "N/A"}, {"InvBuildID", "B12"}}, "1.0", "    (B12)"},
      {"a version starting with v stays", {{"QLPKVersion", "1.0"}, {"InvVersion", "v2"},
                                           {"InvBuildID", "B12"}}, "1.0", "v2 (B12)"},
      {"undetected build id", {{"QLPKVersion", "1.0"}, {"InvVersion", "0.9"},
                               {"InvBuildID", "Undetected"}}, "1.0", "0.9"},
  };
  TestRecords records;
  for (const Case& c : cases) {
    MenuLine expected = Headline();
    expected.emplace_back("New Version", c.newVersion);
    expected.emplace_back("Installed Version", c.installed);
    Association* record = records.Make(With(c.versions));
    MenuItem row = BuildSelectionRow(*record);
    // Without driver files, every case takes the plain layout: one line of six pairs.
    ASSERT_EQ(row.size(), 1u) << c.what;
    EXPECT_EQ(row[0], expected) << c.what;
    // Building the row must leave the stored installed version as it was, blanks and 0xFF bytes
    // included.
    EXPECT_EQ(record->getProperty("InvVersion"), With(c.versions)["InvVersion"]) << "record unchanged";
  }
}

TEST(SelectionRow, DriverFileRowHasALinePerEntry) {
  TestRecords records;
  Association* record = records.Make(With({{"QLPKVersion", "5"}}));
  // The first entry's installed text "2.0 (inbox)" is cut before its blank to "2.0".
  records.AddDriverFiles(record, {{"netdrv", "2.1", "2.0 (inbox)"}, {"stordrv", "3.0", "3.0"}});
  MenuItem row = BuildSelectionRow(*record);
  // One headline plus one line per driver file; with driver files the headline has no version
  // pairs.
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0], Headline());
  EXPECT_EQ(row[1], (MenuLine{{"Update", "netdrv"}, {"New Version", "2.1"}, {"Installed Version", "2.0"}}));
  EXPECT_EQ(row[2], (MenuLine{{"Update", "stordrv"}, {"New Version", "3.0"}, {"Installed Version", "3.0"}}));
}

TEST(SelectionRow, MultiNodeRowHasALinePerNode) {
  TestRecords records;
  Association* record = records.Make(With({{"QLPKVersion", "1.1"}}));
  // The record needs at least one driver-file entry; the nodes then replace the driver lines.
  records.AddDriverFiles(record, {{"drv", "1.1", "1.0"}});
  records.AddNodes(record, {{"node1", "1.0 build 3"}, {"node2", "1.2"}});
  MenuItem row = BuildSelectionRow(*record);
  MenuLine first = Headline();
  first.emplace_back("New Version", "1.1");
  ASSERT_EQ(row.size(), 3u);
  // Here the headline adds only the offered version.
  EXPECT_EQ(row[0], first);
  EXPECT_EQ(row[1], (MenuLine{{"Node", "node1"}, {"Node Version", "1.0"}}));
  EXPECT_EQ(row[2], (MenuLine{{"Node", "node2"}, {"Node Version", "1.2"}}));

  // Nodes without driver-file entries give the plain layout.
  Association* plain = records.Make(With({{"QLPKVersion", "1.1"}}));
  // An empty driver-file list makes the nodes ignored.
  records.AddDriverFiles(plain, {});
  records.AddNodes(plain, {{"node1", "1.0"}});
  // Six pairs: the four headline pairs plus New Version and Installed Version.
  EXPECT_EQ(BuildSelectionRow(*plain)[0].size(), 6u);
  EXPECT_EQ(BuildSelectionRow(*plain).size(), 1u);
}

// One row reused for records of every layout, in an order where each
// shrinks or grows the last: it holds what a fresh row would.
TEST(SelectionRow, AReusedRowHoldsWhatANewOneWould) {
  TestRecords records;
  Association* files = records.Make(With({{"QLPKVersion", "5"}}));
  // The long driver name makes a later reused line hold a longer string than the record being
  // built.
  records.AddDriverFiles(files, {{"netdrv", "2.1", "2.0 (inbox)"}, {"stordrv", "3.0", "3.0"},
                                 {"a-driver-name-longer-than-any-short-text", "9.9", "1.0 x"}});
  Association* plain = records.Make(With({{"QLPKVersion", "2.10"}, {"InvVersion", "2.00"}}));
  Association* nodes = records.Make(With({{"QLPKVersion", "1.1"}}));
  records.AddDriverFiles(nodes, {{"drv", "1.1", "1.0"}});
  records.AddNodes(nodes, {{"node1", "1.0 build 3"}, {"node2", "1.2"}});
  Association* one = records.Make(With({{"QLPKVersion", "7"}}));
  records.AddDriverFiles(one, {{"x", "7", "6"}});
  MenuItem row;
  // Each record follows one of another layout, so the line count changes at every step: 4, 1, 4,
  // 3, 2, 4, 3, 1 lines.
  for (Association* record : {files, plain, files, nodes, one, files, nodes, plain}) {
    BuildSelectionRow(*record, row);
    // The comparison builds a fresh row for the same record each time.
    EXPECT_EQ(row, BuildSelectionRow(*record));
  }
}

}  // namespace
