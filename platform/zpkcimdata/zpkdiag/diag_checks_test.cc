#include "platform/zpkcimdata/zpkdiag/diag_checks.h"

#include <gtest/gtest.h>

#include "platform/zpkcimdata/test_support.h"

namespace NORXZPK20 {
namespace {

TEST(DiagChecks, MemoryPatterns) {
  TCheckResult passed = CheckMemory(2);
  EXPECT_EQ(passed.exitCode, 0);
  EXPECT_EQ(passed.report, "Memory pattern test of 2 MB: 4 patterns verified\n");
  EXPECT_EQ(CheckMemory(0).exitCode, 2);
  EXPECT_EQ(CheckMemory(100000).exitCode, 2);
}

TEST(DiagChecks, ReadableFiles) {
  TCheckResult meminfo = CheckReadableFile(Fixture("host/proc/meminfo"));
  EXPECT_EQ(meminfo.exitCode, 0);
  EXPECT_NE(meminfo.report.find("(4 lines)"), std::string::npos);
  TTempDir dir;
  TOSSpecific::WriteFileAtomic(dir / "empty", "");
  EXPECT_EQ(CheckReadableFile(dir / "empty").exitCode, 1);
  EXPECT_EQ(CheckReadableFile(dir / "missing").exitCode, 1);
}

TEST(DiagChecks, FileSystemReadStopsAtItsBudget) {
  TTempDir dir;
  TOSSpecific::CreateDir(dir / "sub");
  TOSSpecific::WriteFileAtomic(dir / "sub/a", std::string(3 << 20, 'a'));
  TOSSpecific::WriteFileAtomic(dir / "b", "bb");
  TCheckResult all = CheckFileSystemRead(dir.Path(), 8);
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.report.find("Read 3145730 bytes from 2 files"), std::string::npos) << all.report;
  TCheckResult budget = CheckFileSystemRead(dir / "sub", 1);
  EXPECT_EQ(budget.exitCode, 0);
  EXPECT_NE(budget.report.find("Read 1048576 bytes from 1 files"), std::string::npos) << budget.report;
  EXPECT_EQ(CheckFileSystemRead(dir / "missing", 1).exitCode, 2);
}

TEST(DiagChecks, I2CBuses) {
  TCheckResult found = CheckI2CBuses(Fixture("i2c"));
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.report, "i2c-0: SMBus I801 adapter\ni2c-3: DP-1\n2 I2C buses found\n");
  TTempDir empty;
  TCheckResult none = CheckI2CBuses(empty.Path());
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.report, "No I2C bus found in " + empty.Path() + "\n");
}

}  // namespace
}  // namespace NORXZPK20
