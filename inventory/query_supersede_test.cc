// Supersede chains, duplicate updates, driver-file entries of other OSes and
// the file names of a remote run, through the query on small packs.

#include <gmock/gmock.h>

#include <filesystem>

#include "inventory/testing/query_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Ids = std::vector<std::string>;

UpdateSpec Fw(const std::string& id, std::vector<std::string> supersede = {}) {
  UpdateSpec u;
  u.id = id;
  u.category = "cat_" + id;
  u.supersede = std::move(supersede);
  return u;
}

UpdateSpec Dup(const std::string& id, const std::string& version, const std::string& build,
               std::vector<DriverFileSpec> files = {}) {
  UpdateSpec u;
  u.id = id;
  u.type = files.empty() ? 1 : 3;
  u.category = "shared";
  u.version = version;
  u.build = build;
  u.driverFiles = std::move(files);
  return u;
}

using QuerySupersede = QueryFixture;

TEST_F(QuerySupersede, ChainsKeepTheirNewestOrTheirIncludedUpdate) {
  struct Case {
    std::vector<UpdateSpec> pack;
    std::vector<std::string> args;
    int code;
    Ids kept;
  };
  const Case cases[] = {
      {{Fw("U1", {"U2"}), Fw("U2", {"U3"}), Fw("U3")}, {}, 0, {"U1"}},
      {{Fw("U3"), Fw("U2", {"U3"}), Fw("U1", {"U2"})}, {}, 0, {"U1"}},
      {{Fw("U1", {"U2", "U3"}), Fw("U2"), Fw("U3")}, {}, 0, {"U1"}},
      {{Fw("U1", {"U2"}), Fw("U2", {"U3"}), Fw("U3")}, {"-i U2"}, 0, {"U2"}},
      {{Fw("U1", {"U2"}), Fw("U2", {"U3"}), Fw("U3")}, {"-i U1,U3"}, 80, {}},
      {{Fw("U1", {"U2"}), Fw("U2", {"U1"})}, {}, 80, {}},
      // An id the pack does not hold links nothing.
      {{Fw("U1", {"elsewhere"}), Fw("U2", {"U1", "elsewhere"})}, {}, 0, {"U2"}},
      // A blank in the kept id does not make it superseded.
      {{Fw("U 1", {"U2"}), Fw("U2")}, {}, 0, {"U 1"}},
      // Of two updates with one id, the first loaded is the one superseded.
      {{Fw("U1", {"U2"}), Fw("U2", {"U3"}), Fw("U2"), Fw("U3")}, {}, 0, {"U1", "U2"}},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.args) + " " + c.pack.front().id;
    ASSERT_EQ(Query(c.args, WritePack(c.pack)), c.code) << what;
    if (c.code == 0) {
      EXPECT_THAT(Remaining(), ElementsAreArray(c.kept)) << what;
    }
  }
  EXPECT_THAT(LogText(), HasSubstr("Error:supersede chain loop,U2U1"));
  EXPECT_THAT(LogText(), HasSubstr("Error:more than one update in supersede chain are marked 'included',U1 U3 "));
  EXPECT_THAT(LogText(), HasSubstr("Supersede chain filter error!"));
}

TEST_F(QuerySupersede, AnUpdateWithoutSupersedeValueSupersedesNothingAndSaysSo) {
  const std::string pack = WritePack({Fw("U1", {"U2"}), Fw("U2"), Fw("U3")});
  std::string xml = ReadFile(pack + "/qlpk_test.xml");
  // U3 carries no supersede property at all.
  const size_t u3 = xml.find("<VALUE>U3</VALUE>");
  const size_t start = xml.find("<PROPERTY.ARRAY NAME=\"supersede\"", u3);
  const std::string end = "</PROPERTY.ARRAY>\n";
  ASSERT_NE(start, std::string::npos);
  xml.erase(start, xml.find(end, start) + end.size() - start);
  WriteFile("pack/qlpk_test.xml", xml);
  ASSERT_EQ(Query({}, pack), 0);
  EXPECT_THAT(Remaining(), ElementsAre("U1", "U3"));
  EXPECT_THAT(LogText(), HasSubstr("QueryController::filterSupersed() : Cannot find supersede value!U3"));
  EXPECT_THAT(LogText(), Not(HasSubstr("Cannot find supersede value!U2")));
}

TEST_F(QuerySupersede, DuplicatesAreDecidedByVersionThenBuild) {
  struct Case {
    std::vector<UpdateSpec> pack;
    std::vector<std::string> args;
    int code;
    Ids kept;
  };
  const Case cases[] = {
      // Dotted versions compare token by token: 1.10 is newer than 1.9.
      {{Dup("a", "Version 1.9 build", "9"), Dup("b", "Version 1.10 build", "1")}, {}, 0, {"b"}},
      // Versions without blanks around them give no dotted version: the build decides.
      {{Dup("a", "1.9", "1"), Dup("b", "1.10", "2")}, {}, 0, {"b"}},
      {{Dup("a", "1.10", "2"), Dup("b", "1.9", "1")}, {}, 0, {"a"}},
      // All equal: the later one goes.
      {{Dup("a", "1.0", "1"), Dup("b", "1.0", "1")}, {}, 0, {"a"}},
      // An included older update stays.
      {{Dup("a", "1.0", "1"), Dup("b", "1.0", "2")}, {"-i a"}, 0, {"a"}},
      {{Dup("a", "1.0", "2"), Dup("b", "1.0", "1")}, {"-i b"}, 0, {"b"}},
      {{Dup("a", "1.0", "1"), Dup("b", "1.0", "2")}, {"-i a,b"}, 80, {}},
      // Drivers: duplicates only when their driver names match (or one has none).
      {{Dup("a", "1", "1", {{"drv-#1"}}), Dup("b", "1", "2", {{"other-#1"}})}, {}, 0, {"a", "b"}},
      {{Dup("a", "1", "1", {{"drv[12]-#1"}}), Dup("b", "1", "2", {{"drv2-#1"}})}, {}, 0, {"b"}},
      {{Dup("a", "1", "1", {{"{x,drv}-#1"}}), Dup("b", "1", "2", {{"drv-#1"}})}, {}, 0, {"b"}},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.args) + " " + c.pack[0].version + "/" + c.pack[1].version;
    ASSERT_EQ(Query(c.args, WritePack(c.pack)), c.code) << what << LogText();
    if (c.code == 0) {
      EXPECT_THAT(Remaining(), ElementsAreArray(c.kept)) << what;
    }
  }
  EXPECT_THAT(LogText(), HasSubstr("QueryController::filterDriverFiles : b removed from update list for it is "
                                   "superseded by other updates."));
}

TEST_F(QuerySupersede, VersionTextTheEngineGivesUpOnLeavesTheBuildToDecide) {
  std::string words;
  for (int i = 0; i < 400; ++i) words += " word";
  // Long texts without a dotted part exhaust the pattern engine: no version,
  // the build numbers decide, and the query goes on.
  ASSERT_EQ(Query({}, WritePack({Dup("a", "Release" + words, "2"), Dup("b", "Release" + words, "1")})), 0);
  EXPECT_THAT(Remaining(), ElementsAre("a"));
  EXPECT_TRUE(Logged("[1] QueryController::extractDottedVersion() : no version read from 'Release word word"));
}

TEST_F(QuerySupersede, ExceptionsFileDecidesWhichDriversAreOne) {
  std::vector<UpdateSpec> pack = {Dup("sas_410", "4.10", "410", {{"megasas-#4.10"}}),
                                  Dup("sas_408", "4.08", "408", {{"megaraid_sas-#4.08"}}),
                                  Dup("net_1", "1", "1", {{"megasas-#4.10"}})};
  WriteFile("exceptions.upd", "[no match]\nUcategory: other\nUidentificationCode: net_\n"
                              "[sas]\nUapplicableMachineType: 8888 7979\nUcategory: shared\n"
                              "UidentificationCode: sas_\n");
  // The sas updates are one by their prefix; net_1 has the driver of sas_410
  // but not the prefix, so it stays beside it.
  ASSERT_EQ(Query({}, WritePack(pack)), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("sas_410", "net_1"));
  EXPECT_TRUE(Logged("QueryController::parseExceptionsFile:  Parsed 2 exception(s) to filterDriverFiles!"));

  // Without the exception only the driver names count.
  WriteFile("exceptions.upd", "# nothing\n");
  ASSERT_EQ(Query({}, WritePack(pack)), 0);
  EXPECT_THAT(Remaining(), ElementsAre("sas_410", "sas_408"));
}

TEST_F(QuerySupersede, MissingExceptionsFileEndsAQueryWithUpdatesWith30) {
  std::filesystem::remove(work.path() + "/exceptions.upd");
  EXPECT_EQ(Query({}, WritePack({Fw("U1")})), 30);
  EXPECT_TRUE(Logged("QueryController::parseExceptionsFile: cannot read exceptions.upd in " + work.path()));
  // Without an update left for the duplicate filter the file is not needed.
  EXPECT_EQ(Query({"--include=U1", "--exclude=U1"}, WritePack({Fw("U1")})), 79);
  EXPECT_EQ(Query({"-D"}, WritePack({Fw("U1")})), 0);
}

TEST_F(QuerySupersede, DriverFileEntriesOfOtherSystemsAreDropped) {
  UpdateSpec mixed = Dup("mixed", "1", "1",
                         {{"a-#1", "206", "2", "7"}, {"b-#1", "203", "2", "8"}, {"c-#1", "203", "1", "9"},
                          {"d-#1", "203", "2", "10"}});
  mixed.category = "mixed";
  UpdateSpec foreign = Dup("foreign", "1", "1", {{"x-#1", "206", "2", "1"}});
  foreign.category = "foreign";
  ASSERT_EQ(Query({}, WritePack({mixed, foreign})), 0) << LogText();
  EXPECT_EQ(PropertyOf("mixed", "driverFiles"), "b-#1,d-#1");
  EXPECT_EQ(PropertyOf("mixed", "driverFilesOS"), "203,203");
  EXPECT_EQ(PropertyOf("mixed", "driverFilesOSArchitecture"), "2,2");
  // The classifications of the kept entries stay with them.
  EXPECT_EQ(PropertyOf("mixed", "driverFilesClassification"), "8,10");
  EXPECT_TRUE(Logged("QueryController::removeDriverFileEntry : c-#1 removed from mixed for its corresponding "
                     "driverFilesOS or driverFilesArc is not applicable for current machine-type/OS."));
  // All entries of another system: nothing is written back.
  EXPECT_EQ(PropertyOf("foreign", "driverFiles"), "x-#1");
}

TEST_F(QuerySupersede, ClassificationsFollowTheKeptEntriesAlsoWhenTheyAreFewer) {
  std::string pack = WritePack({Dup("u", "1", "1", {{"a-#1", "206"}, {"b-#1", "203"}, {"c-#1", "203"}})});
  std::string text = ReadFile(pack + "/qlpk_test.xml");
  // Only the first entry has a classification, and entry lists of unequal length are left alone.
  const std::string classes = "<VALUE>2</VALUE>\n<VALUE>2</VALUE>\n<VALUE>2</VALUE>\n</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
                              "<PROPERTY NAME=\"payload\"";
  ASSERT_NE(text.find(classes), std::string::npos);
  text.replace(text.find(classes), classes.size(),
               "<VALUE>5</VALUE>\n</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n<PROPERTY NAME=\"payload\"");
  WriteFile("pack/qlpk_test.xml", text);
  ASSERT_EQ(Query({}, pack), 0) << LogText();
  EXPECT_EQ(PropertyOf("u", "driverFiles"), "b-#1,c-#1");
  EXPECT_EQ(PropertyOf("u", "driverFilesClassification"), "");  // not "5", which labelled a-#1

  UpdateSpec unequal = Dup("v", "1", "1", {{"a-#1", "206"}, {"b-#1", "203"}});
  pack = WritePack({unequal});
  text = ReadFile(pack + "/qlpk_test.xml");
  size_t os = text.find("<VALUE>206</VALUE>\n", text.find("driverFilesOS\""));
  text.erase(os, std::string("<VALUE>206</VALUE>\n").size());
  WriteFile("pack/qlpk_test.xml", text);
  ASSERT_EQ(Query({}, pack), 0);
  EXPECT_EQ(PropertyOf("v", "driverFiles"), "a-#1,b-#1");
}

TEST_F(QuerySupersede, UpdateFilesOfARemoteRunRefuseNamesOutsideThePack) {
  std::string pack = WritePack({Fw("U1"), Fw("U2")});
  std::string text = ReadFile(pack + "/qlpk_test.xml");
  text.replace(text.find("<VALUE>U2.sh</VALUE>"), 20, "<VALUE>../../etc/passwd</VALUE>");
  WriteFile("pack/qlpk_test.xml", text);
  ASSERT_EQ(Query({}, pack), 0);
  // readme, revisionHistoryFile, xmlFilename and payload of each update, then
  // the readme, change history and XML of the one product (absent: empty).
  EXPECT_EQ(query->getUpdateFiles(), (Ids{"", "", "", "U1.sh", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(Logged("QueryController::getUpdateFiles() : refused the file name '../../etc/passwd' of U2"));
}

}  // namespace
