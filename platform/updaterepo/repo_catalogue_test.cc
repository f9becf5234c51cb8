/*
 * Tests the repository parsers and name checks: safe and installation names, catalogue round trips
 * and refusals, the marker and supersede formats, and fitsPlatform. It also compares the
 * installation names against the directory the build produced. Most catalogue cases wrap a body
 * with entry() and add file lines with fileLine().
 */
#include "platform/updaterepo/repo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/updaterepo/repo_installation_names.h"
#include "platform/updaterepo/repo_limits.h"

namespace updaterepo {
namespace {

// Hashes of the right lengths in lower-case hex, so file lines built from them pass the hash
// checks.
const std::string kSha256(64, 'a');
const std::string kSha1(40, 'b');

// Wraps `body` in the header, a package "p1" of kind update, and its end. With an empty body the
// package has no file and is refused.
std::string entry(const std::string& body) {
  return "qlpki-catalogue 1\npackage p1\nkind update\n" + body + "end\n";
}

// A 10-byte file with valid hashes, so any refusal of such a line comes from its name.
std::string fileLine(const std::string& name) { return "file " + name + " 10 " + kSha256 + " " + kSha1 + "\n"; }

TEST(RepoNames, SafeNamesAreSinglePathComponentsOfAFixedCharacterSet) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"orx_fw_7979-1.02.zip", true}, {"a+b", true},  {"", false},     {".", false},    {"..", false},
      {".hidden", false},             {"a..b", false}, {"a/b", false}, {"a\\b", false}, {"a b", false},
      {"a\nb", false},                {"a%2fb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeName(c.name), c.safe) << c.name;
  // kMaxNameLength characters are allowed; one more is not.
  EXPECT_TRUE(isSafeName(std::string(kMaxNameLength, 'x')));
  EXPECT_FALSE(isSafeName(std::string(kMaxNameLength + 1, 'x')));
}

TEST(RepoCatalogue, FormatThenParseGivesTheSameEntries) {
  Catalogue catalogue;
  catalogue.notices = {"Repository for tests"};
  RepoPackage pack;
  pack.id = "orx_qlpk_7979";
  pack.kind = PackageKind::kUpdatePack;
  pack.component = "Update pack: firmware, drivers";
  pack.version = "1.00";
  pack.machineTypes = {"7979", "7980"};
  pack.osIds = {203, 206};
  pack.archs = {1, 2};
  pack.supersedes = {"orx_qlpk_7979_old"};
  pack.files = {{"a.xml", 12, kSha256, kSha1}, {"b.bin", 0, kSha256, kSha1}};
  RepoPackage hosted;
  hosted.id = "vendor_tool";
  hosted.kind = PackageKind::kEnablement;
  // The hosted package lists no files; its hosted-elsewhere value alone lets it end.
  hosted.hostedElsewhere = "http://vendor.example/tool";
  catalogue.packages = {pack, hosted};

  Catalogue back = parseCatalogue(formatCatalogue(catalogue));
  ASSERT_EQ(back.packages.size(), 2u);
  EXPECT_EQ(back.notices, catalogue.notices);
  const RepoPackage& p = back.packages[0];
  EXPECT_EQ(p.id, pack.id);
  EXPECT_EQ(p.kind, PackageKind::kUpdatePack);
  EXPECT_EQ(p.component, pack.component);
  EXPECT_EQ(p.machineTypes, pack.machineTypes);
  EXPECT_EQ(p.osIds, pack.osIds);
  EXPECT_EQ(p.archs, pack.archs);
  EXPECT_EQ(p.supersedes, pack.supersedes);
  ASSERT_EQ(p.files.size(), 2u);
  EXPECT_EQ(p.files[0].name, "a.xml");
  EXPECT_EQ(p.files[0].size, 12u);
  // The second file has size 0, so the sum is the first file's 12.
  EXPECT_EQ(p.totalSize(), 12u);
  EXPECT_EQ(back.packages[1].hostedElsewhere, hosted.hostedElsewhere);
  EXPECT_TRUE(back.packages[1].files.empty());
}

TEST(RepoCatalogue, CarriageReturnsCommentsAndBlankLinesAreIgnored) {
  // The lines end in "\r\n", and the comment and blank line after the header are skipped.
  // fileLine's plain "\n" mixes both line ends in one text.
  Catalogue c = parseCatalogue("qlpki-catalogue 1\r\n# comment\r\n\r\npackage p\r\nos 0\r\n" + fileLine("f") + "end\r\n");
  ASSERT_EQ(c.packages.size(), 1u);
  EXPECT_EQ(c.packages[0].osIds, std::vector<int>{0});
  EXPECT_EQ(c.packages[0].files[0].sha1, kSha1);
}

// Each text holds one fault and must throw. "no files" fails at "end", "missing end" fails only
// after the last line, and "overlong line" holds "component " plus kMaxLineLength characters.
TEST(RepoCatalogue, RefusesUnsafeOrMalformedEntries) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"other format", "qlpki-catalogue 2\n"},
      {"no header", "package p\nend\n"},
      {"id with a separator", "qlpki-catalogue 1\npackage a/b\n" + fileLine("f") + "end\n"},
      {"id of dots", "qlpki-catalogue 1\npackage ..\n" + fileLine("f") + "end\n"},
      {"file name leaving the folder", entry(fileLine("../f"))},
      {"hidden file name", entry(fileLine(".f"))},
      {"control character in a text", entry("component a\tb\n" + fileLine("f"))},
      {"escape in a notice", "qlpki-catalogue 1\nnotice \x1b[2J\n"},
      {"upper-case hash", entry("file f 1 " + std::string(64, 'A') + " " + kSha1 + "\n")},
      {"short sha1", entry("file f 1 " + kSha256 + " abc\n")},
      {"size not a number", entry("file f -1 " + kSha256 + " " + kSha1 + "\n")},
      {"size beyond the bound", entry("file f 99999999999999999 " + kSha256 + " " + kSha1 + "\n")},
      {"file twice", entry(fileLine("f") + fileLine("f"))},
      {"no files", entry("")},
      {"missing end", "qlpki-catalogue 1\npackage p\n" + fileLine("f")},
      {"unknown field", entry("colour red\n" + fileLine("f"))},
      {"unknown kind", entry("kind driver-disk\n" + fileLine("f"))},
      {"bad OS id", entry("os rhel5\n" + fileLine("f"))},
      {"overlong line", entry("component " + std::string(kMaxLineLength, 'x') + "\n" + fileLine("f"))},
      {"overlong text", entry("component " + std::string(kMaxTextLength + 1, 'x') + "\n" + fileLine("f"))},
  };
  for (const Case& c : cases) EXPECT_THROW(parseCatalogue(c.text), RepositoryError) << c.what;
}

// Each name is also placed as the second file after a valid one. An installation name refuses the
// whole catalogue, not just that file, while other names keep both files, even those that only
// begin like an installation name.
TEST(RepoNames, NamesOfTheInstallationAreRefusedWholeCataloguesAndAll) {
  struct Case {
    const char* name;
    bool installation;
  } cases[] = {
      {"libzpknsp_x.so", true},        {"libelxprov.so", true},       {"libx.so.1", true},
      {"gkptool", true},               {"qlpki_cli", true},           {"miniunz", true},
      {"Morvex.exe", true},            {"zltConnect.properties", true}, {"other.properties", true},
      {"cmpi_providers.conf", true},   {"lsi_mr.conf", true},         {"repository_keys.pem", true},
      {"qlpki400.rhel5", true},        {"header.xml", true},          {"assoc_templates", true},
      {"wrenchbay_proxy.dat", true},
      {"qlpk_7979_example.xml", false}, {"orx_fw_7979-1.02.bin", false}, {"gkptool.txt", false},
      {"libzpknsp_notes.txt", false},   {"setup.sh", false},            {"sonnet.xml", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInstallationName(c.name), c.installation) << c.name;
    std::string text = entry(fileLine("first.xml") + fileLine(c.name));
    if (c.installation) {
      EXPECT_THROW(parseCatalogue(text), RepositoryError) << c.name;
    } else {
      EXPECT_EQ(parseCatalogue(text).packages.at(0).files.size(), 2u) << c.name;
    }
  }
}

// A drift check: whatever the build puts into the program directory is a
// name no download may take, but update content, which acquire delivers
// there: the example update pack with its read-me and change history
// ("qlpk_...") and its updates' files ("orx_...").
TEST(RepoNames, EveryEntryOfTheBuiltProgramDirectoryIsAnInstallationName) {
  // The test fails, rather than skips, when QLPKI_PROGRAM_DIR is unset.
  const char* programDir = std::getenv("QLPKI_PROGRAM_DIR");
  ASSERT_NE(programDir, nullptr);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(programDir)) {
    std::string name = e.path().filename().string();
    ++entries;
    // rfind at position 0 is a prefix test; update content starting with "qlpk_" or "orx_" is
    // skipped.
    if (name.rfind("qlpk_", 0) == 0) continue;
    if (name.rfind("orx_", 0) == 0) continue;
    EXPECT_TRUE(isInstallationName(name)) << name << " ships in the program directory";
  }
  // Requiring more than ten entries keeps an empty or wrong directory from passing.
  EXPECT_GT(entries, 10);
}

TEST(RepoCatalogue, TooManyFilesInOnePackageIsRefused) {
  std::string files;
  // i runs from 0 to kMaxFilesPerPackage inclusive, one file over the limit. The names differ, so
  // the duplicate check does not fire first.
  for (std::size_t i = 0; i <= kMaxFilesPerPackage; ++i) files += fileLine("f" + std::to_string(i));
  EXPECT_THROW(parseCatalogue(entry(files)), RepositoryError);
}

TEST(RepoCatalogue, FitsPlatformHonoursAllOsAndArchitectures) {
  RepoPackage p;
  p.osIds = {203};
  p.archs = {1};
  // A caller arch of 0 fits any list, and caller OS 999 fits a package for 203. Arch 2 and OS 202
  // are not listed, so they fail.
  EXPECT_TRUE(p.fitsPlatform(203, 1));
  EXPECT_TRUE(p.fitsPlatform(203, 0));
  EXPECT_TRUE(p.fitsPlatform(999, 1));
  EXPECT_FALSE(p.fitsPlatform(203, 2));
  EXPECT_FALSE(p.fitsPlatform(202, 1));
  // A package for OS 999 fits an OS it does not list.
  p.osIds = {999};
  EXPECT_TRUE(p.fitsPlatform(207, 1));
}

TEST(RepoMarker, RefusesOtherFormatsAndUnsafeCatalogueNames) {
  Marker m = parseMarker("qlpki-update-repository\nformat 1\ncatalogue 7979\ncatalogue common\n");
  EXPECT_EQ(m.catalogues, (std::vector<std::string>{"7979", "common"}));
  // A formatted marker reads back with the same catalogue list.
  EXPECT_EQ(parseMarker(formatMarker(m)).catalogues, m.catalogues);
  // A different format, a missing format line, a page that is not a marker, and a catalogue name
  // leaving the folder are each refused.
  EXPECT_THROW(parseMarker("qlpki-update-repository\nformat 2\n"), RepositoryError);
  EXPECT_THROW(parseMarker("qlpki-update-repository\ncatalogue 7979\n"), RepositoryError);
  EXPECT_THROW(parseMarker("<html>not found</html>\n"), RepositoryError);
  EXPECT_THROW(parseMarker("qlpki-update-repository\nformat 1\ncatalogue ../etc\n"), RepositoryError);
}

TEST(RepoSupersede, ParsesPairsAndRefusesUnsafeIds) {
  SupersedeList list = parseSupersedeList("new old\nnewer new\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], std::make_pair(std::string("newer"), std::string("new")));
  // formatSupersedeList output parses back to the same pairs in the same order.
  EXPECT_EQ(parseSupersedeList(formatSupersedeList(list)), list);
  // "../old" fails isSafeName as the older id.
  EXPECT_THROW(parseSupersedeList("new ../old\n"), RepositoryError);
}

}  // namespace
}  // namespace updaterepo
