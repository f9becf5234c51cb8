// The two pieces the archive readers and the file primitives share: files
// staged beside their final names, and directories made level by level.

#include "platform/zpkos/staged_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/make_directories.h"
#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {
namespace {

TEST(StagedFile, SeveralFilesAreCommittedTogetherOrLeaveNothing) {
  TempDir dir;
  dir.Write("b", "old b");
  {
    TStagedFile a, b;
    ASSERT_EQ(a.Create(dir / "a", 0755), 0);
    ASSERT_EQ(b.Create(dir / "b", 0600), 0);
    EXPECT_NE(a.temporaryPath(), dir / "a");
    EXPECT_EQ(a.Append("new a"), 0);
    EXPECT_EQ(b.Append("new b"), 0);
    EXPECT_EQ(a.Finish(false), 0);
    EXPECT_EQ(b.Finish(false), 0);
    EXPECT_EQ(TOSSpecific::ListDir(dir.path()).size(), 3u);  // b and the two staged files
    // Not committed: going out of scope removes both.
  }
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"b"});
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "b", false), "old b");

  TStagedFile a, b;
  ASSERT_EQ(a.Create(dir / "a", 0755), 0);
  ASSERT_EQ(b.Create(dir / "b", 0600), 0);
  a.Append("new a");
  b.Append("new b");
  EXPECT_EQ(a.Commit(), 0);
  EXPECT_EQ(b.Commit(false), 0);
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "b", false), "new b");
  TFileInfo info;
  ASSERT_EQ(GetOSEnv()->Stat(dir / "a", true, info), 0);
  EXPECT_EQ(info.mode, 0755u);
}

// A final name of up to the longest an entry may have is staged and
// committed like any other: the temporary name beside it stays within that limit.
TEST(StagedFile, ANameOfTheLongestLengthIsStagedToo) {
  TempDir dir;
  for (std::size_t length : {200u, 240u, 255u}) {
    const std::string name(length, 'n');
    TStagedFile file;
    ASSERT_EQ(file.Create(dir / name, 0644), 0) << length;
    EXPECT_LE(file.temporaryPath().size() - dir.path().size() - 1, 255u);
    EXPECT_EQ(file.Append("x"), 0);
    EXPECT_EQ(file.Commit(false), 0) << length;
    EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / name, false), "x");
  }
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()).size(), 3u);  // no temporary file left
}

TEST(StagedFile, AFailedSyncOrRenameRemovesTheTemporaryFile) {
  TempDir dir;
  dir.Write("result", "old");
  for (auto op : {TFaultInjectionEnv::Op::kSync, TFaultInjectionEnv::Op::kRename}) {
    TFaultInjectionEnv faults;
    faults.Fail(op, "result", EIO);
    TStagedFile staged(&faults);
    ASSERT_EQ(staged.Create(dir / "result", 0644), 0);
    staged.Append("new");
    EXPECT_EQ(staged.Commit(), EIO);
    EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"result"});
    EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "result", false), "old");
  }
}

// An extraction's files: a directory under a final name stops it before any
// rename, and a failed rename takes back the new names committed before it.
TEST(StagedFile, CommitTogetherLeavesNothingNewWhenOneFails) {
  TempDir dir;
  dir.Write("old", "old");
  TFaultInjectionEnv faults;
  auto stage = [&](const std::string& name, std::vector<TStagedFile>& files) {
    files.emplace_back(&faults);
    ASSERT_EQ(files.back().Create(dir / name, 0644), 0);
    files.back().Append("new " + name);
  };
  auto pointers = [](std::vector<TStagedFile>& files) {
    std::vector<TStagedFile*> all;
    for (TStagedFile& file : files) all.push_back(&file);
    return all;
  };
  std::string failed;
  {
    std::vector<TStagedFile> files;
    files.reserve(3);
    stage("a", files);
    stage("d", files);
    TOSSpecific::CreateDir(dir / "d");  // made after "d" was staged, as a later entry "d/x" would
    EXPECT_EQ(CommitTogether(pointers(files), failed), EISDIR);
    EXPECT_EQ(failed, dir / "d");
  }
  GetOSEnv()->RemoveDir(dir / "d");
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"old"});

  faults.Fail(TFaultInjectionEnv::Op::kRename, "/failing", EIO);
  {
    std::vector<TStagedFile> files;
    files.reserve(4);
    stage("a", files);
    stage("old", files);
    stage("a", files);  // a name stored twice
    stage("failing", files);
    EXPECT_EQ(CommitTogether(pointers(files), failed), EIO);
    EXPECT_EQ(failed, dir / "failing");
  }
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"old"});
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "old", false), "new old");  // replaced stays replaced

  faults.Clear();
  std::vector<TStagedFile> files;
  files.reserve(2);
  stage("a", files);
  stage("b", files);
  EXPECT_EQ(CommitTogether(pointers(files), failed), 0);
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), (std::vector<std::string>{"a", "b", "old"}));
}

TEST(MakeDirectories, FollowsLinksOnlyInTheBaseAndRecordsWhatItMade) {
  TempDir dir;
  TOSSpecific::CreateDirectories(dir / "real/inside");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "base").c_str()), 0);
  dir.Write("real/file", "x");
  ASSERT_EQ(symlink((dir / "real/inside").c_str(), (dir / "real/link").c_str()), 0);

  std::vector<std::string> made;
  std::string failed;
  EXPECT_EQ(MakeDirectories(GetOSEnv(), dir / "base", "inside/x/./y", 0755, &made, failed), 0);
  EXPECT_EQ(made, (std::vector<std::string>{dir / "base/inside/x", dir / "base/inside/x/y"}));
  EXPECT_TRUE(TOSSpecific::DirExists(dir / "real/inside/x/y"));

  struct Case {
    std::string base, below, failed;
  } cases[] = {
      {dir / "base", "link/x", dir / "base/link"},   // a link below the base
      {dir / "base", "file/x", dir / "base/file"},   // a file in the way
      {dir / "base/file/x", "", dir / "base/file"},  // a file in the base
  };
  for (const auto& c : cases) {
    made.clear();
    EXPECT_EQ(MakeDirectories(GetOSEnv(), c.base, c.below, 0755, &made, failed), ENOTDIR) << c.below;
    EXPECT_EQ(failed, c.failed);
    EXPECT_TRUE(made.empty());
  }
  EXPECT_FALSE(TOSSpecific::DirExists(dir / "real/inside/x/link"));
}

}  // namespace
}  // namespace NORXZPK20
