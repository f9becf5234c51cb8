/*
 * Exercises QLPKValidator against files written into temporary directories. descriptor() builds a
 * pack descriptor with a chosen version, identifying number and targets, fixture() loads sample
 * files from the directory named by QLPKI_SOURCE_DIR, and machineValidator fixes the targets to
 * machine type 7979 and OS id 203. RecordingLogger captures log entries for the checks, ScopedEnv
 * sets ORX_PORTABLE_EXEC_DIR so that relative paths resolve into a temporary directory, and
 * OpenCounter, installed through TScopedOSEnv, counts file opens to show that each candidate is
 * read once.
 */
#include "base/qlpk_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "platform/testing/recording_logger.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sets or clears an environment variable for one scope and restores the earlier value, or its
// absence, on destruction; name must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, because getenv's pointer may not survive setenv.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void writeFile(const std::string& path, const std::string& content) {
  // Parent directories are created first, and binary mode keeps the CR LF endings that the tests
  // rely on byte for byte.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string fixture(const std::string& name) {
  // A missing fixture reads as an empty string instead of failing here.
  std::ifstream in(std::string(getenv("QLPKI_SOURCE_DIR")) + "/testdata/qlpk/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pack descriptor as the update packs lay it out, one element per line.
std::string descriptor(const std::string& version, const std::string& identifying,
                       const std::string& machineType = "7979",
                       const std::string& osId = "203") {
  // The Version lines end in CR LF while the others end in LF, so CR removal is exercised on the
  // value findSup compares; the defaults 7979 and 203 match machineValidator.
  return "<?xml version=\"1.0\"?>\n<CIM>\n"
         "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n"
         "<PROPERTY NAME=\"IdentifyingNumber\" TYPE=\"string\">\n"
         "<VALUE>" + identifying + "</VALUE>\n</PROPERTY>\n"
         "<PROPERTY NAME=\"Version\" TYPE=\"string\">\r\n"
         "<VALUE>" + version + "</VALUE>\r\n</PROPERTY>\n"
         "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\" TYPE=\"string\">\n"
         "<VALUE.ARRAY><VALUE>" + machineType + "</VALUE></VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
         "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\" TYPE=\"uint16\">\n"
         "<VALUE.ARRAY><VALUE>" + osId + "</VALUE></VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
         "</INSTANCE>\n</CIM>\n";
}

QLPKValidator machineValidator(const std::vector<std::string>& dirs, RecordingLogger& log) {
  // log must outlive the returned validator, which keeps a pointer to it.
  QLPKValidator validator(dirs, &log);
  validator.setSystemInfo("7979", "203", "2");
  return validator;
}

TEST(QLPKValidator, FindsTheDescriptorOfTheMachineInEachDirectory) {
  TempDir dir;
  // Only the qlpk_ name can be a descriptor candidate; findSup never scans content_package.xml.
  writeFile(dir / "pack/qlpk_7979_fixture.xml", fixture("qlpk_7979_fixture.xml"));
  writeFile(dir / "pack/content_package.xml", fixture("content_package.xml"));
  RecordingLogger log;

  QLPKValidator validator = machineValidator({dir / "pack"}, log);
  EXPECT_TRUE(validator.validate(QLPKValidator::kDescriptor));
  // findSup returns a bare file name, and validateDirectory puts the resolved directory and its
  // separator in front of it.
  EXPECT_THAT(validator.getValidPaths(), ElementsAre(dir / "pack/qlpk_7979_fixture.xml"));
  EXPECT_EQ(validator.getErrorString(), "");

  // Another machine type: the same pack does not fit and the directory is
  // reported with a trailing separator and blank.
  QLPKValidator other({dir / "pack"}, &log);
  other.setSystemInfo("8888", "203", "1");
  EXPECT_FALSE(other.validate(QLPKValidator::kDescriptor));
  EXPECT_TRUE(other.getValidPaths().empty());
  EXPECT_EQ(other.getErrorString(), dir / "pack/ ");
  // All three marks read true although the machine type is absent, because the log reports the
  // list marks and not the found flags.
  EXPECT_THAT(log.entries, testing::Contains(testing::Pair(2, HasSubstr(
      "is not a QLPK.  Check the following status.. find QLPK Instance=true find MT=true "
      "find applicable OS=true looking for machinetype=8888 looking for OS=203"))));
}

TEST(QLPKValidator, OneDirectoryWithoutPackFailsTheWholeValidation) {
  TempDir dir;
  writeFile(dir / "good/qlpk_a.xml", descriptor("1.0", "orx_qlpk_lnx_abc12b-1.00_x"));
  writeFile(dir / "empty/readme.txt", "no pack here\n");
  RecordingLogger log;
  QLPKValidator validator = machineValidator({dir / "good", dir / "empty"}, log);
  // Mode 2 carries on after a failing directory, so the good directory's descriptor stays among
  // the valid paths.
  EXPECT_FALSE(validator.validate(QLPKValidator::kDescriptor));
  EXPECT_THAT(validator.getValidPaths(), ElementsAre(dir / "good/qlpk_a.xml"));
  EXPECT_EQ(validator.getErrorString(), dir / "empty/ ");

  // A directory that does not exist cannot be listed, so neither a descriptor nor content packages
  // are found and mode 3 reports it.
  QLPKValidator missing = machineValidator({dir / "no-such-dir"}, log);
  EXPECT_FALSE(missing.validate(QLPKValidator::kDescriptorOrLatest));
  EXPECT_EQ(missing.getErrorString(), dir / "no-such-dir/ ");
}

// Counts the opens for reading of each path.
class OpenCounter : public NORXZPK20::TOSEnvWrapper {
 public:
  // Delegates to the POSIX environment and adds only a count of read opens per path.
  OpenCounter() : TOSEnvWrapper(NORXZPK20::TOSEnv::Posix()) {}
  int OpenForRead(const std::string& path,
                  std::unique_ptr<NORXZPK20::TReadableFile>& file) override {
    ++opens[path];
    return TOSEnvWrapper::OpenForRead(path, file);
  }
  std::map<std::string, int> opens;
};

TEST(QLPKValidator, FifosAndDevicesAreSkippedAndEachCandidateIsReadOnce) {
  TempDir dir;
  writeFile(dir / "pack/qlpk_a.xml", descriptor("1.0", "orx_qlpk_lnx_abc12b-1.00_x"));
  // A FIFO with no writer: the scan has to fail and go on, which shows up as the "Error opening
  // file" log entry.
  ASSERT_EQ(mkfifo((dir / "pack/qlpk_x.xml").c_str(), 0644), 0);
  // A device named like a descriptor: the test expects it to be opened once and rejected, not read
  // without end.
  fs::create_symlink("/dev/zero", dir / "pack/qlpk_zero.xml");
  RecordingLogger log;
  OpenCounter counter;
  NORXZPK20::TScopedOSEnv scope(&counter);
  QLPKValidator validator = machineValidator({dir / "pack"}, log);
  EXPECT_TRUE(validator.validate(QLPKValidator::kDescriptor));
  EXPECT_THAT(validator.getValidPaths(), ElementsAre(dir / "pack/qlpk_a.xml"));
  // One open for the fitting descriptor: findSup uses its single scan for fitting, version and
  // build.
  EXPECT_EQ(counter.opens[dir / "pack/qlpk_a.xml"], 1);
  EXPECT_THAT(log.entries, testing::Contains(testing::Pair(
                               2, HasSubstr("Error opening file " + dir / "pack/qlpk_x.xml"))));

  // A given file: both tests (descriptor, content package) from one read.
  counter.opens.clear();
  // Named directly, the device path goes through validateFile; it fits neither test, so mode 2
  // fails.
  QLPKValidator given = machineValidator({dir / "pack/qlpk_zero.xml"}, log);
  EXPECT_FALSE(given.validate(QLPKValidator::kDescriptor));
  EXPECT_EQ(counter.opens[dir / "pack/qlpk_zero.xml"], 1);
}

TEST(QLPKValidator, NewestDescriptorWinsThenTheGreaterBuildPart) {
  struct Case {
    const char* versionA;
    const char* idA;
    const char* versionB;
    const char* idB;
    const char* winner;
  };
  // The first case shows that the version decides before the build: 1.10 beats 1.9 although its
  // build part 12a is smaller than 12b.
  const Case cases[] = {
      {"1.9", "orx_qlpk_lnx_abc12b-1.00_x", "1.10", "orx_qlpk_lnx_abc12a-1.00_x", "qlpk_b.xml"},
      {"2.0", "orx_qlpk_lnx_abc12a-1.00_x", "1.10", "orx_qlpk_lnx_abc12b-1.00_x", "qlpk_a.xml"},
      {"1.0", "orx_qlpk_lnx_abc12a-1.00_x", "1.0", "orx_qlpk_lnx_abc12b-1.00_x", "qlpk_b.xml"},
      {"1.0", "orx_qlpk_lnx_abc12b-1.00_x", "1.0", "orx_qlpk_lnx_abc12a-1.00_x", "qlpk_a.xml"},
      // Equal in every respect: the first in name order stays.
      {"1.0", "orx_qlpk_lnx_abc12a-1.00_x", "1.0", "orx_qlpk_lnx_abc12a-1.00_x", "qlpk_a.xml"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "qlpk_a.xml", descriptor(c.versionA, c.idA));
    writeFile(dir / "qlpk_b.xml", descriptor(c.versionB, c.idB));
    // This file has the highest version but names machine 1234, so it never fits and never wins.
    writeFile(dir / "qlpk_c.xml", descriptor("9.9", c.idA, "1234"));  // another machine
    RecordingLogger log;
    QLPKValidator validator = machineValidator({dir.path()}, log);
    EXPECT_EQ(validator.findSup(dir.path() + "/"), c.winner)
        << c.versionA << " " << c.idA << " / " << c.versionB << " " << c.idB;
  }
}

TEST(QLPKValidator, DescriptorSearchRunsOnEveryLineAfterTheListsStart) {
  struct Case {
    const char* name;
    std::string text;
    bool matches;
    // The OS id searched for; the 3025 case replaces it with 302.
    const char* osId = "203";
  };
  const std::string head = "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n";
  const Case cases[] = {
      {"both lists hold the targets", descriptor("1", "x"), true},
      {"OS id only among the machine types",
       head + "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n<VALUE>201</VALUE>\n"
              "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n<VALUE>7979-203</VALUE>\n"
              "</INSTANCE>\n",
       true},
      {"OS id 302 found inside 3025", descriptor("1", "x", "7979", "3025"), true, "302"},
      {"values before their list do not count",
       head + "<VALUE>7979</VALUE><VALUE>203</VALUE>\n"
              "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n"
              "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n</INSTANCE>\n",
       false},
      {"reading ends at the end of the instance",
       head + "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n<VALUE>7979</VALUE>\n"
              "</INSTANCE>\n<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n"
              "<VALUE>203</VALUE>\n",
       false},
      {"a VMware ESXi line opens an instance",
       "<VALUE>VMware ESXi 4.0</VALUE>\n<PROPERTY NAME=\"applicableMachineTypes\">\n"
       "<VALUE>7979</VALUE>\n<PROPERTY NAME=\"applicableOperatingSystems\"><VALUE>203</VALUE>\n",
       true},
      {"no descriptor instance", "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n"
                                 "applicableMachineTypes 7979 applicableOperatingSystems 203\n",
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "qlpk_t.xml", c.text);
    RecordingLogger log;
    // An empty list stands for ".", which searchSup never looks at; it receives its targets as
    // arguments.
    QLPKValidator validator({}, &log);
    EXPECT_EQ(validator.searchSup(dir / "qlpk_t.xml", c.osId, "7979"), c.matches) << c.name;
  }
  RecordingLogger log;
  QLPKValidator validator({}, &log);
  // Empty targets count as found, yet an unreadable file still fails; a name without ".xml" fails
  // before any read.
  EXPECT_FALSE(validator.searchSup("/no/such/qlpk_x.xml", "", ""));
  EXPECT_FALSE(validator.searchSup("/no/such/file.txt", "", ""));
}

TEST(QLPKValidator, DescriptorValuesAndTheirMalformedForms) {
  struct Case {
    std::string identifying;
    std::string version;
    const char* build;
  };
  // The identifying values trace buildPartOf: the fourth field runs to the next underscore or to
  // the end, and the three characters before its dash are returned, as "abc" from "abc-1"; an
  // empty Version element gives an empty version.
  const Case cases[] = {
      {"orx_qlpk_lnx_xyz12b-1.00_anyos", "1.00", "12b"},
      {"orx_qlpk_lnx_xyz12b-1.00", "1.00", "12b"},  // the fourth field is the rest
      {"orx_qlpk_lnx", "1", ""},                    // fewer than four fields
      {"orx_qlpk_lnx_x1-2_y", "1", ""},             // under three characters before "-"
      {"orx_qlpk_lnx_abcdef_y", "1", ""},           // no "-" in the field
      {"orx_qlpk_lnx_abc-1_y", "", "abc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "qlpk_v.xml", descriptor(c.version, c.identifying));
    RecordingLogger log;
    QLPKValidator validator({}, &log);
    EXPECT_EQ(validator.supBuildID(dir / "qlpk_v.xml"), c.build) << c.identifying;
    EXPECT_EQ(validator.supVersion(dir / "qlpk_v.xml"), c.version) << c.identifying;
  }
  TempDir dir;
  // The Version value line has a ">" but no "<" after it, so it gives ""; the descriptor's
  // IdentifyingNumber closes without a value line, and the one in the Other instance lies outside
  // the descriptor.
  writeFile(dir / "qlpk_m.xml",
            "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n<PROPERTY NAME=\"Version\">\n"
            "<VALUE>1.0\n</PROPERTY>\n"
            "<PROPERTY NAME=\"IdentifyingNumber\">\n</PROPERTY>\n</INSTANCE>\n"
            "<INSTANCE CLASSNAME=\"Other\">\n<PROPERTY NAME=\"IdentifyingNumber\">\n"
            "<VALUE>a_b_c_xyz-1</VALUE>\n");
  RecordingLogger log;
  QLPKValidator validator({}, &log);
  EXPECT_EQ(validator.supVersion(dir / "qlpk_m.xml"), "");  // no "<" after the ">"
  EXPECT_EQ(validator.supBuildID(dir / "qlpk_m.xml"), "");  // outside the descriptor
  // A missing file and an empty path both give "", the empty path without any read.
  EXPECT_EQ(validator.supVersion(dir / "missing.xml"), "");
  EXPECT_EQ(validator.supVersion(""), "");
}

TEST(QLPKValidator, ContentPackagesStandInForAMissingPack) {
  TempDir dir;
  writeFile(dir / "first/qlpk_a.xml", descriptor("1.0", "orx_qlpk_lnx_abc12b-1.00_x"));
  writeFile(dir / "second/fix1.xml", fixture("content_package.xml"));
  writeFile(dir / "second/fix2.xml", fixture("content_package.xml"));
  // It names the content-package marker but is not XML by name, so it is never scanned.
  writeFile(dir / "second/notes.txt", "SystemUpdateElement\n");
  // It names both an update element and the descriptor class, so it is not a content package.
  writeFile(dir / "second/mixed.xml", "SystemUpdateElement\nORXTAM_SystemUpdateProduct\n");
  // A directory named like an XML file is skipped as a directory.
  fs::create_directories(dir / "second/sub.xml");
  RecordingLogger log;

  // Mode 3: the second directory has no pack, so its content packages take
  // the place of everything found before.
  QLPKValidator both = machineValidator({dir / "first", dir / "second"}, log);
  EXPECT_TRUE(both.validate(QLPKValidator::kDescriptorOrLatest));
  // The content packages appear in listing order; mixed.xml, notes.txt and sub.xml are not among
  // them.
  EXPECT_THAT(both.getValidPaths(), ElementsAre(dir / "second/fix1.xml", dir / "second/fix2.xml"));

  // Mode 2 insists on a pack.
  QLPKValidator packOnly = machineValidator({dir / "second"}, log);
  EXPECT_FALSE(packOnly.validate(QLPKValidator::kDescriptor));

  // Mode 1 looks at the first directory only; a relative one is taken from
  // the working directory.
  ScopedEnv portable("ORX_PORTABLE_EXEC_DIR", dir.path());
  // Only "second" is examined; having no leading separator, it resolves under the portable
  // directory.
  QLPKValidator latest = machineValidator({"second", "first"}, log);
  EXPECT_TRUE(latest.validate(QLPKValidator::kLatestOnly));
  EXPECT_THAT(latest.getValidPaths(),
              ElementsAre(dir / "second/fix1.xml", dir / "second/fix2.xml"));
  QLPKValidator noLatest = machineValidator({"first"}, log);
  // "first" holds only a descriptor, which has no update element, so mode 1 finds no content
  // package.
  EXPECT_FALSE(noLatest.validate(QLPKValidator::kLatestOnly));
  EXPECT_EQ(noLatest.getErrorString(), dir / "first/ ");
}

TEST(QLPKValidator, GivenXmlFilesAreCheckedThemselves) {
  TempDir dir;
  writeFile(dir / "packs/my_pack.xml", descriptor("1.0", "orx_qlpk_lnx_abc12b-1.00_x"));
  writeFile(dir / "packs/fix.xml", fixture("content_package.xml"));
  writeFile(dir / "packs/other.xml", "<CIM/>\n");
  RecordingLogger log;
  ScopedEnv portable("ORX_PORTABLE_EXEC_DIR", dir.path());
  // Relative files resolve under the portable directory and absolute ones stay as written; each is
  // judged on its own.
  QLPKValidator validator =
      machineValidator({"packs/my_pack.xml", dir / "packs/fix.xml", "packs/other.xml"}, log);
  // other.xml fits neither test, and because it is a file it is reported without a trailing
  // separator.
  EXPECT_FALSE(validator.validate(QLPKValidator::kDescriptor));
  EXPECT_THAT(validator.getValidPaths(),
              ElementsAre(dir / "packs/my_pack.xml", dir / "packs/fix.xml"));
  EXPECT_EQ(validator.getErrorString(), dir / "packs/other.xml ");
}

TEST(QLPKValidator, DescriptorNamesAreTestedLowerCasedButOpenedAsTheyAre) {
  TempDir dir;
  writeFile(dir / "QLPK_7979.XML", descriptor("1.0", "orx_qlpk_lnx_abc12b-1.00_x"));
  RecordingLogger log;
  QLPKValidator validator = machineValidator({dir.path()}, log);
  EXPECT_TRUE(validator.validate(QLPKValidator::kDescriptor));
  // The valid path keeps the upper-case spelling from the directory listing.
  EXPECT_THAT(validator.getValidPaths(), ElementsAre(dir / "QLPK_7979.XML"));
  // The query takes the pack's descriptor by the same rule.
  EXPECT_TRUE(validator.isSup(dir / "QLPK_7979.XML"));
}

TEST(QLPKValidator, WorkingDirectoryComesFromThePortableSettingOrTheProgram) {
  RecordingLogger log;
  QLPKValidator validator({}, &log);
  {
    ScopedEnv portable("ORX_PORTABLE_EXEC_DIR", "/opt/portable");
    EXPECT_EQ(validator.getWorkingDir(), "/opt/portable");
    EXPECT_EQ(validator.resolvePath("pack"), "/opt/portable/pack");
    // An empty path becomes "./" before relocation, so the dot stays in the result.
    EXPECT_EQ(validator.resolvePath(""), "/opt/portable/./");
    EXPECT_EQ(validator.resolvePath("/abs/pack"), "/abs/pack");
  }
  ScopedEnv portable("ORX_PORTABLE_EXEC_DIR", std::nullopt);
  EXPECT_EQ(validator.getWorkingDir(), NORXZPK20::TOSSpecific::GetProgramDir());
}

}  // namespace
