/*
 * Tests the selection rules through ApplySelectionRules, using records built by TestRecords. Each
 * test checks the written selectionReason text, the selected flag, the exclusion flag or the
 * logged lines. Most tests run a table of cases, each against its own record. The fixture's index
 * and logger are shared across the cases of one test, so they collect entries from all of them.
 * The last test reads SelectionOptions from a parsed command line.
 */
#include "comparison/selection_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/recording_logger.h"
#include "comparison/testing/test_records.h"
#include "framework/configuration_model.h"

namespace {

using Props = std::map<std::string, std::string>;

// The pair each case checks; it is comparable and printable, so a failed EXPECT_EQ shows both
// sides.
struct Outcome {
  std::string reason;
  bool selected;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "reason " << o.reason << (o.selected ? " selected" : " not selected");
}

class SelectionRules : public ::testing::Test {
 protected:
  // Stores the exclusion flag in the fixture so tables can check it, and reads the reason back
  // from the record after every rule has run.
  Outcome Apply(Association* record, const SelectionOptions& options = {}) {
    SelectionOutcome outcome = ApplySelectionRules(*record, options, index, logger);
    excluded = outcome.excluded;
    return {record->getProperty("selectionReason"), outcome.selected};
  }

  TestRecords records;
  UpdateSelectionIndex index;
  RecordingLogger logger;
  bool excluded = false;
};

// Every case runs the plain rule, since these records carry neither nodes nor driver files. In
// "only a short build id installed", the installed version is empty and the build id "ABC12" is
// known, so the exception zeroes the result. Five characters are too few for the short comparison,
// which leaves the reset reason and no selection.
TEST_F(SelectionRules, PlainVersionsAndBuildIds) {
  // In "build-id-only device", the installed version equals its build id "GGE125A", so the last
  // three characters decide: "30A" against "25A" selects. In "US within the first characters",
  // "1US4567" is cut to "1", and the offered "901" ranks above it. "ABC1005" and "ABD1005" match
  // on "005" in short mode, but compared whole the installed id ranks higher.
  struct Case {
    const char* what;
    Props props;
    Outcome expected;
  } cases[] = {
      {"leading v of the installed version only is dropped",
       {{"QLPKVersion", "1.3"}, {"InvVersion", "v1.2"}}, {"1", true}},
      {"v on both sides stays", {{"QLPKVersion", "v1.3"}, {"InvVersion", "v1.2"}}, {"1", true}},
      {"nothing installed", {{"QLPKVersion", "1.0"}}, {"1", true}},
      {"no offered version", {{"QLPKVersion", ""}, {"InvVersion", "1.0"}}, {"4", false}},
      {"undetected", {{"QLPKVersion", "1.0"}, {"InvVersion", "Undetected"}}, {"2", true}},
      {"same version, short build ids",
       {{"QLPKVersion", "2.10"}, {"InvVersion", "2.10"}, {"QLPKBuildID", "K21"}, {"InvBuildID", "K20"}},
       {"3", false}},
      {"installed newer", {{"QLPKVersion", "2.1"}, {"InvVersion", "2.10"}}, {"4", false}},
      {"trailing blanks of stored values do not count",
       {{"QLPKVersion", "2.1  "}, {"InvVersion", "2.1 "}}, {"3", false}},
      {"only a short build id installed: nothing decides",
       {{"QLPKVersion", "1.0"}, {"InvBuildID", "ABC12"}, {"QLPKBuildID", "ABC13"}}, {"0", false}},
      {"build-id-only device: last three characters decide",
       {{"QLPKVersion", "1.0"}, {"QLPKBuildID", "GGE130A"}, {"InvVersion", "GGE125A"},
        {"InvBuildID", "GGE125A"}},
       {"1", true}},
      {"equal versions, long build ids: last three characters match",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "1.0"}, {"QLPKBuildID", "ABC1005"},
        {"InvBuildID", "ABD1005"}},
       {"3", false}},
      {"full build ids compared whole",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "1.0"}, {"QLPKBuildID", "ABC1005"},
        {"InvBuildID", "ABD1005"}, {"CompareFullBuildID", "True"}},
       {"4", false}},
      {"full build ids: length does not matter",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "1.0"}, {"QLPKBuildID", "B2"}, {"InvBuildID", "B1"},
        {"CompareFullBuildID", "True"}},
       {"1", true}},
      {"installed build id cut before US",
       {{"QLPKVersion", "2.0"}, {"InvVersion", "2.0"}, {"QLPKBuildID", "XYZ99C13"},
        {"InvBuildID", "ABC12US1"}},
       {"1", true}},
      {"US within the first characters leaves a shorter operand",
       {{"QLPKVersion", "2.0"}, {"InvVersion", "2.0"}, {"QLPKBuildID", "XYZ9901"},
        {"InvBuildID", "1US4567"}},
       {"1", true}},
  };
  // Each case gets a fresh record, and its description is streamed into any failure so the failing
  // case can be told apart.
  for (const Case& c : cases) {
    Association* record = records.Make(c.props);
    EXPECT_EQ(Apply(record), c.expected) << c.what;
  }
}

// The three lines come in the order outcome, installed, offered. The offered "1.3 " is logged
// trimmed, and the outcome line starts with the PkgName value.
TEST_F(SelectionRules, PlainRuleLogsOutcomeAndBothVersions) {
  Association* record =
      records.Make({{"PkgName", "pkg-a"}, {"QLPKVersion", "1.3 "}, {"InvVersion", "1.2"}});
  Apply(record);
  ASSERT_EQ(logger.entries.size(), 3u);
  EXPECT_EQ(logger.entries[0],
            std::make_pair(2, std::string("pkg-a is selected for update because version is older.")));
  EXPECT_EQ(logger.entries[1], std::make_pair(2, std::string("Installed version : 1.2")));
  EXPECT_EQ(logger.entries[2], std::make_pair(2, std::string("Inventory version : 1.3")));
}

// The record's own versions, 1.1 against 9.9, would report newer, so each result here comes from
// the nodes. One older node selects even after a newer one, and an empty list counts as matching.
TEST_F(SelectionRules, MultiNodeAnyOlderNodeSelects) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> nodes;
    Outcome expected;
  } cases[] = {
      {{{"n1", "1.2"}, {"n2", "1.0"}}, {"1", true}},
      {{{"n1", "1.1"}, {"n2", "1.2"}}, {"4", false}},
      {{{"n1", "1.1"}, {"n2", "1.1"}}, {"3", false}},
      {{}, {"3", false}},
  };
  for (const Case& c : cases) {
    Association* record = records.Make({{"QLPKVersion", "1.1"}, {"InvVersion", "9.9"}});
    // The node list decides even beside driver files.
    records.AddDriverFiles(record, {{"drv", "1.1", "0.1"}});
    records.AddNodes(record, c.nodes);
    EXPECT_EQ(Apply(record), c.expected) << c.nodes.size() << " nodes";
  }
}

// Entries read as name, offered, installed and an optional string-mode flag. The entries decide,
// although the record's own versions would select. In string mode "1.10" sorts below "1.9", so the
// installed entry is newer; in token mode 10 beats 9, and the entry is back level.
TEST_F(SelectionRules, DriverFilesAnyOlderEntrySelects) {
  struct Case {
    const char* what;
    std::vector<DriverFile> files;
    Outcome expected;
  } cases[] = {
      {"string mode is byte order", {{"a", "1.10", "1.9", true}}, {"4", false}},
      {"token mode is numeric", {{"a", "1.10", "1.9", false}}, {"1", true}},
      {"installed text cut before its first blank", {{"a", "2.0", "2.0 build5"}}, {"3", false}},
      {"a newer entry does not stop the walk", {{"a", "1.0", "2.0"}, {"b", "3.0", "2.0"}}, {"1", true}},
      {"only newer entries", {{"a", "1.0", "2.0"}, {"b", "1.0", "1.0"}}, {"4", false}},
  };
  for (const Case& c : cases) {
    Association* record = records.Make({{"QLPKVersion", "9.9"}, {"InvVersion", "0.1"}});
    records.AddDriverFiles(record, c.files);
    EXPECT_EQ(Apply(record), c.expected) << c.what;
  }
}

// An empty driver-file list sends the record to the build-id-first rule. The first case selects on
// "006" against "005", although installed version 2.0 is above 1.0. In the last case the ids are
// too short for short mode and the full flag is ignored, so the equal versions decide.
TEST_F(SelectionRules, EmptyDriverFileRecordComparesBuildIdsFirst) {
  struct Case {
    const char* what;
    Props props;
    Outcome expected;
  } cases[] = {
      {"long build ids decide before versions",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "2.0"}, {"QLPKBuildID", "ABC1006"},
        {"InvBuildID", "ABC1005"}},
       {"1", true}},
      // The plain rule would leave this one without a reason.
      {"short installed build id: versions decide",
       {{"QLPKVersion", "1.0"}, {"InvBuildID", "ABC12"}}, {"1", true}},
      {"full build id flag is not read",
       {{"QLPKVersion", "1.0"}, {"InvVersion", "1.0"}, {"QLPKBuildID", "B2"}, {"InvBuildID", "B1"},
        {"CompareFullBuildID", "True"}},
       {"3", false}},
  };
  for (const Case& c : cases) {
    Association* record = records.Make(c.props);
    records.AddDriverFiles(record, {});
    EXPECT_EQ(Apply(record), c.expected) << c.what;
  }
}

// 'never' beats a back-level comparison and 'always' beats an at-level one. An unknown text leaves
// the comparison as it is, and ignoreUpdateSelection skips the index entirely.
TEST_F(SelectionRules, UpdatePackSettingOverridesComparisonUnlessNew) {
  index.add("pkg-never", "never");
  index.add("pkg-always", "always");
  index.add("pkg-other", "sometimes");
  Props backLevel = {{"QLPKVersion", "2.0"}, {"InvVersion", "1.0"}};
  Props atLevel = {{"QLPKVersion", "2.0"}, {"InvVersion", "2.0"}};

  // Props is taken by value, so setting PkgName leaves the shared tables unchanged.
  auto with = [&](const char* id, Props props) {
    props["PkgName"] = id;
    return records.Make(props);
  };
  EXPECT_EQ(Apply(with("pkg-never", backLevel)), (Outcome{"5", false}));
  EXPECT_EQ(Apply(with("pkg-always", atLevel)), (Outcome{"6", true}));
  EXPECT_EQ(Apply(with("pkg-other", backLevel)), (Outcome{"1", true}));
  EXPECT_TRUE(logger.Has(2, "pkg-never is not selected because its updateSelection is 'never'."));
  EXPECT_TRUE(logger.Has(2, "pkg-always is selected because its updateSelection is 'always'."));

  SelectionOptions fresh;
  fresh.ignoreUpdateSelection = true;
  EXPECT_EQ(Apply(with("pkg-never", backLevel), fresh), (Outcome{"1", true}));
}

// "all" selects even a record set to 'never' and one whose installed version is newer. A single
// name selects only that package, so pkg-c keeps its comparison result.
TEST_F(SelectionRules, SelectOptionWinsOverEverything) {
  index.add("pkg-never", "never");
  SelectionOptions all;
  all.selectGiven = true;
  all.select = {"all"};
  EXPECT_EQ(Apply(records.Make({{"PkgName", "pkg-never"}, {"QLPKVersion", "1"}, {"InvVersion", "0"}}),
                  all),
            (Outcome{"7", true}));
  EXPECT_EQ(Apply(records.Make({{"PkgName", "pkg-new"}, {"QLPKVersion", "1"}, {"InvVersion", "2"}}),
                  all),
            (Outcome{"7", true}));

  SelectionOptions one;
  one.selectGiven = true;
  one.select = {"pkg-b"};
  EXPECT_EQ(Apply(records.Make({{"PkgName", "pkg-b"}, {"QLPKVersion", "1"}, {"InvVersion", "2"}}), one),
            (Outcome{"7", true}));
  EXPECT_EQ(Apply(records.Make({{"PkgName", "pkg-c"}, {"QLPKVersion", "1"}, {"InvVersion", "2"}}), one),
            (Outcome{"4", false}));
  EXPECT_TRUE(logger.Has(2, "pkg-b is selected because user selected it via --select option."));
}

// Exclusion needs the record to be both named and undetected. Version "0" with no build id counts
// as undetected, and a detected build id keeps the record. An empty driver-file record goes even
// with a version; a record with entries stays.
TEST_F(SelectionRules, IgnoreUndetectedExcludesOnlyUndetectedNamedRecords) {
  SelectionOptions named;
  named.ignoreUndetectedGiven = true;
  named.ignoreUndetected = {"pkg-a", "pkg-df"};
  struct Case {
    const char* what;
    Props props;
    int driverFiles;  // -1 none, else the number of entries
    bool excluded;
  } cases[] = {
      {"version 0, no build id", {{"PkgName", "pkg-a"}, {"InvVersion", "0"}}, -1, true},
      {"both undetected", {{"PkgName", "pkg-a"}, {"InvVersion", "Undetected"},
                           {"InvBuildID", "Undetected"}}, -1, true},
      {"detected", {{"PkgName", "pkg-a"}, {"InvVersion", "1.0"}}, -1, false},
      {"build id detected", {{"PkgName", "pkg-a"}, {"InvBuildID", "ABC"}}, -1, false},
      {"not named", {{"PkgName", "pkg-b"}}, -1, false},
      {"empty driver-file record, even with versions",
       {{"PkgName", "pkg-df"}, {"InvVersion", "1.0"}}, 0, true},
      {"driver-file entries never", {{"PkgName", "pkg-df"}}, 1, false},
  };
  for (const Case& c : cases) {
    Association* record = records.Make(c.props);
    if (c.driverFiles == 0) records.AddDriverFiles(record, {});
    if (c.driverFiles == 1) records.AddDriverFiles(record, {{"drv", "1.0", "0.9"}});
    Apply(record, named);
    EXPECT_EQ(excluded, c.excluded) << c.what;
  }
  EXPECT_TRUE(logger.Has(2, "pkg-a excluded by ignore undetected. Inventory version is undetected"));
  EXPECT_TRUE(logger.Has(2, "pkg-df excluded by ignore undetected. Has DF property, but 0 length"));

  // "all" names every package, so pkg-z is excluded although no list names it.
  SelectionOptions all;
  all.ignoreUndetectedGiven = true;
  all.ignoreUndetected = {"all"};
  Apply(records.Make({{"PkgName", "pkg-z"}, {"InvVersion", "0"}}), all);
  EXPECT_TRUE(excluded);
}

// "-s a,b" is expected to yield two values, ahead of "c" from --select. A configuration whose
// arguments were never processed reports no option given.
TEST(SelectionOptionsTest, ReadFromTheCommandLine) {
  const char* argv[] = {"qlpki_cli", "compare", "-s", "a,b", "--select=c",
                        "--ignore-undetected=all", "--new"};
  configurationModel config(7, argv);
  config.processControllerArguments({{"compare", ""}, {"-s", " "}, {"--select", "="},
                                     {"--ignore-undetected", "="}, {"--new", ""}});
  SelectionOptions options = SelectionOptions::FromConfiguration(config);
  EXPECT_TRUE(options.selectGiven);
  EXPECT_EQ(options.select, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(options.ignoreUndetectedGiven);
  EXPECT_EQ(options.ignoreUndetected, (std::vector<std::string>{"all"}));
  EXPECT_TRUE(options.ignoreUpdateSelection);

  const char* plain[] = {"qlpki_cli", "compare"};
  configurationModel none(2, plain);
  SelectionOptions nothing = SelectionOptions::FromConfiguration(none);
  EXPECT_FALSE(nothing.selectGiven || nothing.ignoreUndetectedGiven || nothing.ignoreUpdateSelection);
}

}  // namespace
