#include "platform/cabinet/cabinet.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"
#include "gtest/gtest.h"
#include "platform/cabinet/testing/cabinet_writer.h"

namespace NORXZPK20 {
namespace {

using cabinet_testing::BuildCabinet;
namespace fs = std::filesystem;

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
      EXPECT_EQ(path.value_or("<refused>"), c.expected) << c.stored;
    }
  }
}

TEST(ExtractCabinetTest, WritesFilesWithDirectoriesAndModes) {
  TempDir dir;
  std::string big(100000, 'x');  // spans several data blocks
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
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((dir.path() + "/out/readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ExtractCabinetTest, OneUnsafeNameExtractsNothing) {
  TempDir dir;
  std::string cab = dir.Write("bad.cab", BuildCabinet({{"good.txt", "a"}, {"..\\escape.txt", "b"}}));
  fs::create_directory(dir.path() + "/out");
  TCabinetExtraction result = ExtractCabinet(cab, dir.path() + "/out");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("..\\escape.txt"), std::string::npos) << result.error;
  EXPECT_TRUE(fs::is_empty(dir.path() + "/out"));
  EXPECT_FALSE(fs::exists(dir.path() + "/escape.txt"));
}

TEST(ExtractCabinetTest, DoesNotWriteThroughALinkInTheTarget) {
  TempDir dir;
  std::string cab = dir.Write("a.cab", BuildCabinet({{"victim", "new"}, {"sub\\f", "x"}}));
  fs::create_directory(dir.path() + "/out");
  dir.Write("outside", "old");
  fs::create_symlink(dir.path() + "/outside", dir.path() + "/out/victim");
  EXPECT_FALSE(ExtractCabinet(cab, dir.path() + "/out").ok);
  EXPECT_EQ(ReadFile(dir.path() + "/outside"), "old");
}

TEST(ExtractCabinetTest, ReportsWhatIsNotACabinet) {
  TempDir dir;
  std::string notCab = dir.Write("x.cab", "this is no cabinet at all, just text");
  TCabinetExtraction missing = ExtractCabinet(dir.path() + "/none.cab", dir.path());
  TCabinetExtraction text = ExtractCabinet(notCab, dir.path());
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(text.ok);
  EXPECT_FALSE(text.error.empty());
}

}  // namespace
}  // namespace NORXZPK20
