// Loading: the id scan, the content packages of -L with header.xml, files
// that cannot be parsed, and properties that no update carries.

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "framework/ui_message.h"
#include "inventory/testing/query_fixture.h"
#include "platform/testing/status_of.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/os_specific.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Category equals id, so each update has its own category unless a test makes two share one.
UpdateSpec Firmware(const std::string& id, const std::string& name = "") {
  UpdateSpec u;
  u.id = id;
  u.category = id;
  u.name = name;
  return u;
}

// One update instance in a CIM document, the shape of a content-package file used with -L.
std::string ContentPackage(const UpdateSpec& u) { return CimDocument(UpdateInstanceXml(u)); }

using QueryLoading = QueryFixture;

// The cases cover: trimmed spaces, CRLF endings, a value on its own line, the first of two
// elements, a foreign class, a property after its instance has ended, a value after its property
// has ended, and an unterminated value at the end of the file, which still counts.
TEST_F(QueryLoading, IdScanReadsTheFirstIdOfAnUpdateElement) {
  const struct {
    const char* text;
    const char* id;
  } cases[] = {
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\" TYPE=\"string\">\n"
       "<VALUE> fw_1 </VALUE>\n</PROPERTY>\n</INSTANCE>\n",
       "fw_1"},
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\r\n<PROPERTY NAME=\"identificationCode\">\r\n"
       "<VALUE>fw_crlf</VALUE>\r\n</PROPERTY>\r\n</INSTANCE>\r\n",
       "fw_crlf"},
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\">\n<VALUE>\n"
       "  spread_id\n</VALUE>\n</PROPERTY>\n</INSTANCE>\n",
       "spread_id"},
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\"><VALUE>one_line"
       "</VALUE></PROPERTY>\n</INSTANCE>\n"
       "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\">\n"
       "<VALUE>second</VALUE>\n",
       "one_line"},
      // The id of another class, or after its element has ended, is no update id.
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n<PROPERTY NAME=\"identificationCode\">\n"
       "<VALUE>product</VALUE>\n</PROPERTY>\n</INSTANCE>\n",
       ""},
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n</INSTANCE>\n<PROPERTY NAME=\"identificationCode\">\n"
       "<VALUE>outside</VALUE>\n",
       ""},
      // The value must follow the id property before that property ends.
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\">\n</PROPERTY>\n"
       "<PROPERTY NAME=\"Name\">\n<VALUE>name</VALUE>\n",
       ""},
      {"<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n<PROPERTY NAME=\"identificationCode\">\n<VALUE>open",
       "open"},
  };
  for (const auto& c : cases) {
    // The failing case's text is streamed into the failure message.
    EXPECT_EQ(QueryController::getIdentificationCode(WriteFile("scan.xml", c.text)), c.id) << c.text;
  }
  // A missing file gives "", the same as a file without an id.
  EXPECT_EQ(QueryController::getIdentificationCode(work.path() + "/absent.xml"), "");
}

// Trace: the header loads fw_header. a.xml loads fw_a. b.xml repeats fw_a and is skipped, so Name
// stays "first a". c.xml repeats the header's id and is skipped. d.xml loads fw_d.
TEST_F(QueryLoading, LatestReadsHeaderAndTheFirstFileOfEachId) {
  UpdateSpec fromHeader = Firmware("fw_header", "from header.xml");
  WriteFile("header.xml", CimDocument(ProductInstanceXml() + UpdateInstanceXml(fromHeader)));
  std::filesystem::create_directories(work.path() + "/fixes");
  WriteFile("fixes/a.xml", ContentPackage(Firmware("fw_a", "first a")));
  WriteFile("fixes/b.xml", ContentPackage(Firmware("fw_a", "second a")));
  WriteFile("fixes/c.xml", ContentPackage(Firmware("fw_header", "file of the header's id")));
  WriteFile("fixes/d.xml", ContentPackage(Firmware("fw_d")));
  ASSERT_EQ(Query({"-L"}, work.path() + "/fixes"), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_header", "fw_a", "fw_d"));
  EXPECT_EQ(PropertyOf("fw_a", "Name"), "first a");
  EXPECT_EQ(PropertyOf("fw_header", "Name"), "from header.xml");
}

// With no header.xml in the working directory, loadUpdateFiles fails and the query ends with 34.
TEST_F(QueryLoading, LatestWithoutHeaderCannotReadThePack) {
  std::filesystem::create_directories(work.path() + "/fixes");
  WriteFile("fixes/a.xml", ContentPackage(Firmware("fw_a")));
  EXPECT_EQ(Query({"--latest"}, work.path() + "/fixes"), 34);
  EXPECT_TRUE(Logged("Error: populate from file header.xml"));
}

// Two open failures (no file, and a FIFO in place of the file) and one read failure partway
// through. Each must log the file name and the reason exactly once.
TEST_F(QueryLoading, ReadFailuresNameTheFileAndTheReason) {
  std::filesystem::create_directories(work.path() + "/fixes");
  WriteFile("fixes/a.xml", ContentPackage(Firmware("fw_a")));
  const struct {
    bool fifo;
    const char* reason;
  } cases[] = {{false, "No such file or directory"}, {true, "not a regular file"}};
  for (const auto& c : cases) {
    // Removed first so that mkfifo, which fails on an existing path, can create the node.
    std::filesystem::remove(work.path() + "/header.xml");
    if (c.fifo) {
      ASSERT_EQ(mkfifo((work.path() + "/header.xml").c_str(), 0644), 0);
    }
    EXPECT_EQ(Query({"--latest"}, work.path() + "/fixes"), 34);
    EXPECT_TRUE(Logged("Cannot read the update XML file header.xml: " + std::string(c.reason))) << LogText();
  }
  // A read that fails half way.
  std::string pack = WritePack({Firmware("fw_1")});
  Configure({}, pack);
  NORXZPK20::TFaultInjectionEnv faults;
  // The fault applies only to reads of qlpk_test.xml, so the open succeeds and the failure happens
  // mid-stream.
  faults.Fail(NORXZPK20::TFaultInjectionEnv::Op::kRead, "qlpk_test.xml", EIO);
  NORXZPK20::TScopedOSEnv scoped(&faults);
  // The EIO read surfaces from populateFromFile as kFileError.
  EXPECT_EQ(StatusOf([&] { query->populateFromFile(pack + "/qlpk_test.xml"); }),
            NORXZPK20::TZPKStatusCode::kFileError);
  EXPECT_TRUE(Logged("Cannot read the update XML file " + pack + "/qlpk_test.xml: Input/output error")) << LogText();
}

TEST_F(QueryLoading, PackLargerThanFilesReadWholeLoads) {
  // The descriptor is read as a stream: blank lines push it past the size
  // up to which a file may be read whole, and its updates still load.
  std::string pack = WritePack({Firmware("fw_1"), Firmware("fw_2")});
  std::string text = ReadFile(pack + "/qlpk_test.xml");
  // The padding goes before the last </DECLGROUP>, so the document stays well formed.
  size_t end = text.rfind("</DECLGROUP>");
  std::string padded = text.substr(0, end);
  const std::string blankLine = std::string(1023, ' ') + "\n";
  while (padded.size() < NORXZPK20::TOSSpecific::kMaxCapturedFileSize + (1u << 20)) padded += blankLine;
  padded += text.substr(end);
  WriteFile("pack/qlpk_test.xml", padded);
  // The large string is released before the query runs.
  padded = std::string();
  ASSERT_EQ(Query({}, pack), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_1", "fw_2"));
}

TEST_F(QueryLoading, DescriptorIsReplacedByHeaderWithLatest) {
  std::string pack = WritePack({Firmware("fw_in_descriptor")});
  WriteFile("header.xml", CimDocument(ProductInstanceXml() + UpdateInstanceXml(Firmware("fw_in_header"))));
  Configure({}, pack);
  // With latest set, the descriptor is dropped from the list and header.xml is read in its place,
  // so fw_in_descriptor never loads.
  ASSERT_TRUE(query->loadUpdateFiles({pack + "/qlpk_test.xml"}, true));
  EXPECT_THAT(Remaining(), ElementsAre("fw_in_header"));
  EXPECT_TRUE(Logged("qlpk file is removed."));
}

TEST_F(QueryLoading, UpdateFileWithoutIdEndsTheQueryWith30AfterTheOthers) {
  // The header declares the update class but holds no update, so every update comes from the
  // fixes.
  WriteFile("header.xml", CimDocument(UpdateClassXml() + ProductInstanceXml()));
  std::filesystem::create_directories(work.path() + "/fixes");
  WriteFile("fixes/a.xml", ContentPackage(Firmware("")));
  WriteFile("fixes/b.xml", ContentPackage(Firmware("fw_b")));
  // a.xml has an empty id. It is logged, b.xml still loads, and the query then ends with 30.
  EXPECT_EQ(Query({"-L"}, work.path() + "/fixes"), 30);
  EXPECT_TRUE(Logged("Error: lack of required field identificationCode in " + work.path() + "/fixes/a.xml"));
  EXPECT_THAT(Remaining(), ElementsAre("fw_b"));
}

TEST_F(QueryLoading, FileThatFailsAfterItsInstanceLeavesNothingOfIt) {
  WriteFile("header.xml", CimDocument(UpdateClassXml() + ProductInstanceXml()));
  std::filesystem::create_directories(work.path() + "/fixes");
  std::string broken = ContentPackage(Firmware("fw_broken"));
  // The broken element follows fw_broken's instance, so the parser has already created fw_broken
  // when it fails, and populateUpdateFile must delete it.
  broken.insert(broken.find("</DECLGROUP>"), "<VALUE.OBJECT><INSTANCE CLASSNAME=\"X\"><BROKEN/>");
  WriteFile("fixes/a.xml", broken);
  WriteFile("fixes/b.xml", ContentPackage(Firmware("fw_good")));
  ASSERT_EQ(Query({"-L"}, work.path() + "/fixes"), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_good"));
  EXPECT_TRUE(Logged("Previous error was while parsing file '" + work.path() + "/fixes/a.xml'"));
  std::vector<QueryPost> posts = TakePosts();
  // Exactly one post: the warning, sent with code 0, and the query still ends with 0.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, UIMessage::kSetExitCode);
  EXPECT_EQ(posts[0].code, 0);
  EXPECT_EQ(posts[0].text, "\nWarning : invalid update fw_broken detected, will not apply.\n");
}

TEST_F(QueryLoading, NoPackKeepsOnlyTheIncludedUpdates) {
  WriteFile("header.xml", CimDocument(UpdateClassXml() + ProductInstanceXml()));
  std::filesystem::create_directories(work.path() + "/fixes");
  for (const char* id : {"fw_a", "fw_b", "fw_c"}) {
    WriteFile(std::string("fixes/") + id + ".xml", ContentPackage(Firmware(id)));
  }
  ASSERT_EQ(Query({"--noqlpk", "-i fw_a,fw_c"}, work.path() + "/fixes"), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_a", "fw_c"));
  // --noqlpk without an include list ends with 10, and the same text is both logged and posted.
  EXPECT_EQ(Query({"--noqlpk"}, work.path() + "/fixes"), 10);
  EXPECT_TRUE(Logged("Error: --noqlpk should be used with --include."));
  std::vector<QueryPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].text, "--noqlpk option should be used with -i (or --include) option");
}

TEST_F(QueryLoading, DescriptorThatCannotBeParsedIs34) {
  std::string pack = WritePack({Firmware("fw_1")});
  std::string text = ReadFile(pack + "/qlpk_test.xml");
  // Cutting the last 20 characters leaves the descriptor unparsable, so loadUpdateFiles fails with
  // 34.
  WriteFile("pack/qlpk_test.xml", text.substr(0, text.size() - 20));
  EXPECT_EQ(Query({}, pack), 34);
  EXPECT_TRUE(Logged("Error: populate from file " + pack + "/qlpk_test.xml"));
}

TEST_F(QueryLoading, PropertiesNoUpdateCarriesReadAsNull) {
  // No update has driver files or an update selection, so the pack's class
  // does not declare them; an exception names a property nobody has.
  WriteFile("exceptions.upd", "[unknown property]\nUnoSuchProperty: x\nUidentificationCode: fw_\n");
  UpdateSpec a = Firmware("fw_1");
  UpdateSpec b = Firmware("fw_2");
  // Same category with a higher build, so --new keeps only fw_2.
  b.category = a.category;
  b.build = "2";
  ASSERT_EQ(Query({"--new"}, WritePack({a, b})), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_2"));
  EXPECT_THAT(LogText(), Not(HasSubstr("Cannot get ")));
}

TEST_F(QueryLoading, PackWithoutUpdatesIs30) {
  // An empty pack has no update class. forEachUpdateElement logs kNotFound, logSchemaVersion
  // swallows the exception, and the query ends with 30.
  EXPECT_EQ(Query({}, WritePack({})), 30);
  EXPECT_TRUE(Logged("ERROR: Couldn't find ORXTAM_SystemUpdateElement!"));
  EXPECT_TRUE(Logged("It didn't find any schema version when running query!"));
}

}  // namespace
