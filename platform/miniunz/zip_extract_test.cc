#include "platform/miniunz/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "platform/miniunz/testing/zip_writer.h"
#include "platform/zpkcore/os_specific.h"

namespace miniunz {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;
using testing::writeZip;

size_t countEntries(const std::string& dir) {
  if (!fs::exists(dir)) return 0;
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(ZipExtract, UnpacksFilesAndFoldersWithTheirContentAndMode) {
  TempDir dir;
  writeZip(dir.path() + "/p.zip", {{"readme.txt", "read me\n"},
                                   {"bin/", "", 040755},
                                   {"bin/setup.sh", "#!/bin/sh\n", 0100755},
                                   {"data/deep/x.dat", std::string(200000, 'x')}});
  ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out/new");
  ASSERT_EQ(r.status, ExtractStatus::kOk) << r.message;
  EXPECT_EQ(r.files, 3u);
  EXPECT_EQ(ReadFile(dir.path() + "/out/new/readme.txt"), "read me\n");
  EXPECT_EQ(ReadFile(dir.path() + "/out/new/data/deep/x.dat").size(), 200000u);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/out/new/bin/setup.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // No temporary file is left beside the results.
  EXPECT_EQ(countEntries(dir.path() + "/out/new"), 6u);
}

TEST(ZipExtract, RefusesTheWholeArchiveForOneUnsafeEntry) {
  struct Case {
    ZipEntry bad;
    const char* why;
  } cases[] = {
      {{"../escape.txt", "x"}, "\"..\""},
      {{"a/../../escape.txt", "x"}, "\"..\""},
      {{"/tmp/absolute.txt", "x"}, "absolute"},
      {{"a\\..\\escape.txt", "x"}, "backslash"},
      {{"C:escape.txt", "x"}, "drive"},
      {{"link", "/etc/passwd", 0120777}, "symbolic link"},
      {{"fifo", "", 010644}, "not a regular file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The unsafe entry comes last: the safe ones before it must not be written either.
    writeZip(dir.path() + "/p.zip", {{"good.txt", "fine"}, c.bad});
    ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
    EXPECT_EQ(r.status, ExtractStatus::kRefused) << c.bad.name;
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir.path() + "/out")) << c.bad.name;
    EXPECT_FALSE(fs::exists(dir.path() + "/escape.txt"));
  }
}

TEST(ZipExtract, ACorruptEntryWritesNothing) {
  TempDir dir;
  const std::string zip = dir.path() + "/p.zip";
  writeZip(zip, {{"first.txt", "first file"}, {"second.txt", "the second file's bytes", 0, true}});
  std::string bytes = ReadFile(zip);
  size_t at = bytes.find("the second file's bytes");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'T';
  NORXZPK20::TOSSpecific::WriteFileAtomic(zip, bytes);
  ExtractResult r = extractZip(zip, dir.path() + "/out");
  EXPECT_EQ(r.status, ExtractStatus::kBadArchive);
  EXPECT_NE(r.message.find("CRC"), std::string::npos) << r.message;
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(ZipExtract, NeverWritesThroughALinkBelowTheTarget) {
  TempDir dir;
  fs::create_directories(dir.path() + "/out");
  fs::create_directories(dir.path() + "/elsewhere");
  fs::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/out/sub");
  writeZip(dir.path() + "/p.zip", {{"sub/planted.txt", "x"}});
  ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
  EXPECT_EQ(r.status, ExtractStatus::kWriteFailed);
  EXPECT_FALSE(fs::exists(dir.path() + "/elsewhere/planted.txt"));
}

TEST(ZipExtract, ANonArchiveIsABadArchive) {
  TempDir dir;
  dir.Write("p.zip", "not a zip at all");
  EXPECT_EQ(extractZip(dir.path() + "/p.zip", dir.path() + "/out").status, ExtractStatus::kBadArchive);
  EXPECT_EQ(extractZip(dir.path() + "/missing.zip", dir.path() + "/out").status,
            ExtractStatus::kBadArchive);
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(MiniunzProgram, ExitStatusAndOptionsAsTheCallersUseThem) {
  TempDir dir;
  ProgramCopy copy("miniunz_run");
  const std::string program = copy.programDir() + "/miniunz";
  writeZip(dir.path() + "/good.zip", {{"a.txt", "A"}});
  writeZip(dir.path() + "/bad.zip", {{"../a.txt", "A"}});
  std::string out;
  using NORXZPK20::TOSSpecific;
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/good.zip", "-od", dir.path() + "/t1"},
                                      out, 60), 0) << out;
  EXPECT_EQ(ReadFile(dir.path() + "/t1/a.txt"), "A");
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {"-o", dir.path() + "/good.zip", "-d", dir.path() + "/t2"},
                                      out, 60), 0) << out;
  EXPECT_EQ(ReadFile(dir.path() + "/t2/a.txt"), "A");
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/bad.zip", "-od", dir.path() + "/t3"},
                                      out, 60), 3) << out;
  EXPECT_NE(out.find("\"..\""), std::string::npos) << out;
  // A bad command line is 2, an unreadable archive 1.
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {}, out, 60), 2);
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/good.zip", "-d"}, out, 60), 2);
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/missing.zip", "-d", dir.path() + "/t4"}, out, 60), 1);
}

}  // namespace
}  // namespace miniunz
