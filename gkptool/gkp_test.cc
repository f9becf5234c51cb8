/*
 * Unit tests of GKP, each written the same way: write a package XML built by packageXml into a
 * TempDir, call load, then query the object. Together they pin down which files count as packages
 * and how the name, version, directory and platform rows come out. They also check how short value
 * lines are cut and how versions compare. A single GKP object is reused across several loads to
 * show that each load replaces the earlier state.
 */
#include "gkptool/gkp.h"

#include <gtest/gtest.h>

#include "gkptool/gkp_test_support.h"

namespace gkptool {
namespace {

using testing::packageXml;

// The three platform tuples become three parallel rows. isSupported needs the machine type, OS
// code and architecture code to match one row.
TEST(GKP, LoadsNameVersionDirectoryAndPlatforms) {
  TempDir dir;
  std::string path = dir.Write("orx_utl_gkp_1.10_rhel5.xml",
                               packageXml("orx_utl_gkp_1.10_rhel5", "1.10",
                                          {{"7979", 203, 1}, {"7979", 203, 2}, {"8080", 205, 2}}));
  GKP gkp;
  gkp.load(path);
  ASSERT_TRUE(gkp.isValid());
  EXPECT_EQ(gkp.getName(), "orx_utl_gkp_1.10_rhel5");
  EXPECT_EQ(gkp.getVersion(), "1.10");
  // The directory is the folder of the loaded file with "/" appended.
  EXPECT_EQ(gkp.getDirectory(), dir.path() + "/");
  EXPECT_TRUE(gkp.isSupported("7979", 203, 2));
  EXPECT_TRUE(gkp.isSupported("8080", 205, 2));
  EXPECT_FALSE(gkp.isSupported("8080", 205, 1));
  EXPECT_FALSE(gkp.isSupported("7979", 205, 2));
  // The machine type "ignore" passes any machine type, but the OS and architecture codes must
  // still match a row: 205/2 does, 207/2 does not.
  EXPECT_TRUE(gkp.isSupported("ignore", 205, 2));
  EXPECT_FALSE(gkp.isSupported("ignore", 207, 2));
}

TEST(GKP, FilesThatAreNotPackagesOrHaveNoVersionAreInvalid) {
  TempDir dir;
  std::string valid = packageXml("orx_utl_gkp_1.00_x", "1.00", {{"7979", 203, 1}});
  std::string noVersion = valid;
  // sizeof of the literal minus 1 for its terminating NUL gives the length of the text to delete.
  noVersion.replace(noVersion.find("<VALUE>Version 1.00</VALUE>\n"),
                    sizeof("<VALUE>Version 1.00</VALUE>\n") - 1, "");
  std::string notGkp = valid;
  // Both loops repeat until no occurrence is left, so "GKP" disappears from the category and "gkp"
  // from the id, and nothing else distinguishes the file.
  for (size_t at; (at = notGkp.find("GKP")) != std::string::npos;) notGkp.replace(at, 3, "UPD");
  for (size_t at; (at = notGkp.find("gkp")) != std::string::npos;) notGkp.replace(at, 3, "upd");
  std::string otherClass = valid;
  // 26 is the length of "ORXTAM_SystemUpdateElement", so only the class name changes.
  otherClass.replace(otherClass.find("ORXTAM_SystemUpdateElement"), 26, "ORXTAM_SomethingElse");

  GKP gkp;
  gkp.load(dir.Write("a.xml", valid));
  ASSERT_TRUE(gkp.isValid());
  // The same object after a file without version: invalid again.
  gkp.load(dir.Write("b.xml", noVersion));
  EXPECT_FALSE(gkp.isValid());
  // A failed load puts the version back to "0.00" and drops the platform rows of the earlier valid
  // file.
  EXPECT_EQ(gkp.getVersion(), "0.00");
  EXPECT_FALSE(gkp.isSupported("7979", 203, 1));
  gkp.load(dir.Write("c.xml", notGkp));
  EXPECT_FALSE(gkp.isValid());
  gkp.load(dir.Write("d.xml", otherClass));
  EXPECT_FALSE(gkp.isValid());
  gkp.load(dir.Write("e.txt", valid));  // not an .xml path: not opened
  EXPECT_FALSE(gkp.isValid());
  gkp.load(dir.path() + "/missing.xml");
  EXPECT_FALSE(gkp.isValid());
  // The test of the extension is on the lower-cased path; the file opens by its own name.
  gkp.load(dir.Write("UPPER.XML", valid));
  EXPECT_TRUE(gkp.isValid());
  // The name comes from the file name and not from SoftwareElementID: the first test's ".xml" is
  // stripped, while this upper-case extension stays.
  EXPECT_EQ(gkp.getName(), "UPPER.XML");
}

TEST(GKP, ExtraOSValuesEndTheScanBeforeTheArchitectures) {
  TempDir dir;
  std::string xml = packageXml("orx_utl_gkp_1.00_x", "1.00",
                               {{"7979", 203, 1}, {"7979", 203, 2}, {"7979", 205, 1}});
  // Adds a fourth OS value to the OS array only, so the three arrays no longer have the same
  // length.
  xml.insert(xml.find("</VALUE.ARRAY>", xml.find("orderedOSList")), "<VALUE>207</VALUE>\n");
  GKP gkp;
  gkp.load(dir.Write("p.xml", xml));
  ASSERT_TRUE(gkp.isValid());
  ASSERT_EQ(gkp.getEntries().size(), 3u);
  for (const GKPPlatformEntry& e : gkp.getEntries()) EXPECT_EQ(e.archCode, 0);
  EXPECT_FALSE(gkp.isSupported("7979", 203, 1));
}

TEST(GKP, ShortAndMalformedValueLinesAreCutSafely) {
  TempDir dir;
  std::string xml = packageXml("orx_utl_gkp_1.00_x", "1.00", {{"79", 203, 1}});
  // 27 is the length of "<VALUE>Version 1.00</VALUE>", which is replaced by the bare word
  // "Version".
  xml.replace(xml.find("<VALUE>Version 1.00</VALUE>"), 27, "Version");
  GKP gkp;
  gkp.load(dir.Write("p.xml", xml));
  // "Version" with nothing after it gives an empty version text, not a crash.
  EXPECT_TRUE(gkp.isValid());
  EXPECT_EQ(gkp.getVersion(), "");
  ASSERT_EQ(gkp.getEntries().size(), 1u);
  // The machine type is cut with a fixed width after "<VALUE>", so the two-digit "79" keeps part
  // of the closing tag.
  EXPECT_EQ(gkp.getEntries()[0].machineType, "79</");
}

TEST(GKP, VersionsCompareNumericallyButEqualityIsTextual) {
  TempDir dir;
  auto load = [&](const std::string& file, const std::string& version) {
    GKP gkp;
    gkp.load(dir.Write(file + ".xml", packageXml(file, version, {{"7979", 203, 1}})));
    return gkp;
  };
  GKP a = load("orx_utl_gkp_a", "1.10"), b = load("orx_utl_gkp_b", "1.1"),
      c = load("orx_utl_gkp_a2", "1.10"), d = load("orx_utl_gkp_d", "2.00");
  // compareVersion returns -1, 0 or 1 from the numeric values, so "1.10" and "1.1" are equal.
  // Operator == compares the name and the version text, so a and b differ and a and c differ.
  EXPECT_EQ(a.compareVersion(b), 0);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(d.compareVersion(a), 1);
  EXPECT_EQ(a.compareVersion(d), -1);
  EXPECT_TRUE(d > a);
  EXPECT_TRUE(a < d);
  EXPECT_FALSE(a == c);  // same version, other name
  GKP a2 = load("orx_utl_gkp_a", "1.10");
  EXPECT_TRUE(a == a2);
}

}  // namespace
}  // namespace gkptool
