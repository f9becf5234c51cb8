/*
 * Tests for CabinetEntryPath and ExtractCabinet. Each test builds a cabinet in a temporary
 * directory with the test writer, either as stored files or as MSZIP folders of zeros with
 * hand-picked file entries, and extracts it into a fresh "out" directory. It then checks names,
 * contents, modes and error text, or checks that a refused or failed extraction leaves the target
 * empty. The fault test installs TFaultInjectionEnv through TScopedOSEnv, so the chosen OS
 * operation fails with ENOSPC only while ExtractCabinet runs.
 */
#include "platform/cabinet/cabinet.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/testing/temp_dir.h"
#include "gtest/gtest.h"
#include "platform/cabinet/testing/cabinet_writer.h"
#include "platform/zpkos/fault_injection_env.h"

namespace NORXZPK20 {
namespace {

using cabinet_testing::BuildCabinet;
using cabinet_testing::BuildZeroCabinet;
using cabinet_testing::ClaimedFile;
namespace fs = std::filesystem;

// Backslash and slash are both separators here: a single leading backslash is accepted, while
// doubled, trailing, dot and dot-dot parts and drive or root prefixes are refused.
TEST(CabinetEntryPathTest, AcceptsRelativeNamesAndRefusesEscapes) {
  struct Case {
    const char* stored;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"file.txt", "file.txt"},
      {"dir\\sub\\file.txt", "dir/sub/file.txt"},
      {"\\AAAAAAA\\kelpra.exe", "AAAAAAA/kelpra.exe"},  // masked name, from the top
      {"dir/file", "dir/file"},
      {"", nullptr},
      {"\\", nullptr},
      {"/etc/passwd", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"C:\\Windows\\x", nullptr},
      {"..\\x", nullptr},
      {"dir\\..\\..\\x", nullptr},
      {".\\x", nullptr},
      {"dir\\\\x", nullptr},
      {"dir\\", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = CabinetEntryPath(c.stored);
    if (c.expected == nullptr) {
      EXPECT_FALSE(path.has_value()) << c.stored;
    } else {
      // On a refused name, value_or prints a placeholder that cannot equal any expected path, so
      // the case fails readably instead of throwing bad_optional_access.
      EXPECT_EQ(path.value_or("<refused>"), c.expected) << c.stored;
    }
  }
}

TEST(ExtractCabinetTest, WritesFilesWithDirectoriesAndModes) {
  TempDir dir;
  // At 32768 bytes per stored block this gives four blocks (three full, then 1696 bytes), so
  // big.bin can only come out right if blocks are joined.
  std::string big(100000, 'x');  // spans several data blocks
  // run.sh carries the 0x40 bit and readme.txt does not, which the mode checks below rely on;
  // "\top\..." and "top\..." share the directory "top".
  std::string cab = dir.Write("a.cab", BuildCabinet({{"\\top\\inner\\run.sh", "#!/bin/sh\n", 0x40},
                                                     {"readme.txt", "hello", 0x20},
                                                     {"top\\big.bin", big, 0x21}}));
  fs::create_directory(dir.path() + "/out");
  TCabinetExtraction result = ExtractCabinet(cab, dir.path() + "/out");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files, 3);
  EXPECT_EQ(ReadFile(dir.path() + "/out/top/inner/run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(dir.path() + "/out/readme.txt"), "hello");
  EXPECT_EQ(ReadFile(dir.path() + "/out/top/big.bin"), big);
  struct stat st{};
  ASSERT_EQ(stat((dir.path() + "/out/top/inner/run.sh").c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits so that only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((dir.path() + "/out/readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ExtractCabinetTest, OneUnsafeNameExtractsNothing) {
  TempDir dir;
  // good.txt is stored before the bad name, so an empty target proves that every name is checked
  // before the first file is written.
  std::string cab = dir.Write("bad.cab", BuildCabinet({{"good.txt", "a"}, {"..\\escape.txt", "b"}}));
  fs::create_directory(dir.path() + "/out");
  TCabinetExtraction result = ExtractCabinet(cab, dir.path() + "/out");
  EXPECT_FALSE(result.ok);
  // The error quotes the name as stored, with its backslash.
  EXPECT_NE(result.error.find("..\\escape.txt"), std::string::npos) << result.error;
  EXPECT_TRUE(fs::is_empty(dir.path() + "/out"));
  // The parent of "out" is checked too, since that is where "..\escape.txt" would have landed.
  EXPECT_FALSE(fs::exists(dir.path() + "/escape.txt"));
}

// Every write goes through the OS seam, so the fault injector reaches each
// step of the extraction: whichever fails, nothing of the cabinet is left.
TEST(ExtractCabinetTest, EachFailedFileOperationLeavesNothing) {
  using Op = TFaultInjectionEnv::Op;
  // op and path choose which OS call fails; why is a fragment the error text must contain.
  struct Case {
    Op op;
    const char* path;
    const char* why;
  } cases[] = {
      {Op::kMakeDir, "inner", "cannot create directory"},
      {Op::kOpenWrite, "run.sh", "cannot open file"},
      {Op::kWrite, "run.sh", "write error"},
      {Op::kClose, "run.sh", "write error"},
      {Op::kRename, "readme.txt", "cannot move into place"},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory and cabinet, so leftovers from one case cannot satisfy the
    // next.
    TempDir dir;
    std::string cab = dir.Write("a.cab", BuildCabinet({{"\\top\\inner\\run.sh", "#!/bin/sh\n", 0x40},
                                                       {"readme.txt", "hello", 0x20}}));
    fs::create_directory(dir.path() + "/out");
    TFaultInjectionEnv faults;
    faults.Fail(c.op, c.path, ENOSPC);
    TCabinetExtraction result;
    {
      // The injector is installed only for this block, so the checks below run against the real
      // file system.
      TScopedOSEnv installed(&faults);
      result = ExtractCabinet(cab, dir.path() + "/out");
    }
    EXPECT_FALSE(result.ok) << c.path;
    // No file is counted even when the fault hits the rename step, after the writes succeeded.
    EXPECT_EQ(result.files, 0);
    EXPECT_NE(result.error.find(c.why), std::string::npos) << result.error;
    // A positive count proves the fault actually fired, so a case cannot pass merely because the
    // operation was never reached.
    EXPECT_GT(faults.InjectedCount(), 0) << c.path;
    EXPECT_TRUE(fs::is_empty(dir.path() + "/out")) << c.path;
  }
}

// A file and a directory of one name: whichever the cabinet stores first,
// the clash is found before any file is moved into place.
TEST(ExtractCabinetTest, AFileWhereADirectoryIsMadeLeavesNothing) {
  // The same clash in both orders, "a\b" before "a" and after it; "first" precedes both, so there
  // is always a file that would otherwise have been written.
  const std::vector<std::vector<cabinet_testing::CabinetFile>> cabinets = {
      {{"first", "1"}, {"a\\b", "x"}, {"a", "y"}},
      {{"first", "1"}, {"a", "y"}, {"a\\b", "x"}},
  };
  for (const auto& files : cabinets) {
    TempDir dir;
    std::string cab = dir.Write("a.cab", BuildCabinet(files));
    fs::create_directory(dir.path() + "/out");
    TCabinetExtraction result = ExtractCabinet(cab, dir.path() + "/out");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("a directory is in the way"), std::string::npos) << result.error;
    // files[1].name tells which of the two orders failed.
    EXPECT_TRUE(fs::is_empty(dir.path() + "/out")) << files[1].name;
  }
}

TEST(ExtractCabinetTest, DoesNotWriteThroughALinkInTheTarget) {
  TempDir dir;
  std::string cab = dir.Write("a.cab", BuildCabinet({{"victim", "new"}, {"f", "x"}}));
  fs::create_directory(dir.path() + "/out");
  dir.Write("outside", "old");
  // out/victim starts as a link to a file outside the target, which holds "old".
  fs::create_symlink(dir.path() + "/outside", dir.path() + "/out/victim");
  // The link itself is replaced by the file; what it pointed at is untouched.
  EXPECT_TRUE(ExtractCabinet(cab, dir.path() + "/out").ok);
  EXPECT_EQ(ReadFile(dir.path() + "/outside"), "old");
  // symlink_status does not follow links, so a regular file here means the link itself was
  // replaced.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() + "/out/victim")));

  // A linked directory on the way is refused, and nothing lands behind it.
  cab = dir.Write("b.cab", BuildCabinet({{"first", "1"}, {"sub\\f", "x"}}));
  fs::create_directory(dir.path() + "/elsewhere");
  fs::create_directory(dir.path() + "/out2");
  // "sub\f" would reach the file system through this directory link into "elsewhere".
  fs::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/out2/sub");
  EXPECT_FALSE(ExtractCabinet(cab, dir.path() + "/out2").ok);
  EXPECT_TRUE(fs::is_empty(dir.path() + "/elsewhere"));
}

// Each case claims far more output than its compressed blocks hold. In the total-cap case, three
// folders each have a file of 0x70000000 bytes (1792 MiB). In the ratio case, one file claims 4096
// × 32768 bytes (128 MiB) of one folder. Each 64-block folder holds 2 MiB, yet "a", "b" and "c"
// claim overlapping ranges, or "dir\b" runs from 1 MiB to 3 MiB, past the folder's end.
TEST(ExtractCabinetTest, RefusesBombsQuicklyAndLeavesNothingBehind) {
  constexpr std::uint32_t kMiB = 1u << 20;
  struct Case {
    const char* what;
    int folders, blocks;
    std::vector<ClaimedFile> files;
    const char* why;
  } cases[] = {
      {"over the total cap", 3, 1,
       {{"a", 0, 0x70000000u, 0}, {"b", 0, 0x70000000u, 1}, {"c", 0, 0x70000000u, 2}}, "more than the limit"},
      {"over the ratio", 1, 4096, {{"a", 0, 4096u * 32768u, 0}}, "times its size"},
      {"files sharing bytes", 1, 64, {{"a", 0, 2 * kMiB}, {"b", 0, 2 * kMiB}, {"c", kMiB, kMiB}}, "overlap"},
      {"a file past its folder's data", 1, 64, {{"a", 0, kMiB}, {"dir\\b", kMiB, 2 * kMiB}}, "out/dir/b"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string cab = dir.Write("bomb.cab", BuildZeroCabinet(c.folders, c.blocks, c.files));
    fs::create_directory(dir.path() + "/out");
    const auto start = std::chrono::steady_clock::now();
    TCabinetExtraction result = ExtractCabinet(cab, dir.path() + "/out");
    // The two-second bound shows the refusal comes from the declared sizes, before any of the
    // claimed data is inflated.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_FALSE(result.ok) << c.what;
    // In the last case the error names the target path "out/dir/b", not the stored name.
    EXPECT_NE(result.error.find(c.why), std::string::npos) << c.what << ": " << result.error;
    EXPECT_TRUE(fs::is_empty(dir.path() + "/out")) << c.what;
  }

  // The same compressed folders read honestly extract.
  TempDir dir;
  // The two files together cover the 2 MiB folder exactly, once each; their entries are out of
  // offset order.
  std::string cab = dir.Write("fine.cab", BuildZeroCabinet(1, 64, {{"b", kMiB, kMiB}, {"a", 0, kMiB}}));
  // The target here already holds fine.cab, so it need not be empty for extraction to succeed.
  TCabinetExtraction result = ExtractCabinet(cab, dir.path());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(dir.path() + "/a"), std::string(kMiB, '\0'));
  EXPECT_EQ(ReadFile(dir.path() + "/b"), std::string(kMiB, '\0'));
}

TEST(ExtractCabinetTest, ReportsWhatIsNotACabinet) {
  TempDir dir;
  std::string notCab = dir.Write("x.cab", "this is no cabinet at all, just text");
  // One input is a path that does not exist and the other is a file that is not a cabinet; both
  // must fail.
  TCabinetExtraction missing = ExtractCabinet(dir.path() + "/none.cab", dir.path());
  TCabinetExtraction text = ExtractCabinet(notCab, dir.path());
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(text.ok);
  EXPECT_FALSE(text.error.empty());
}

}  // namespace
}  // namespace NORXZPK20
