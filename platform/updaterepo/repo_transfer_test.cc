/*
 * Checks that removeStaleTemporaries deletes only regular files of the current user whose names
 * follow the ".tmp-<name>.<16 hex digits>" pattern used here and that are old enough, and that it
 * returns how many it deleted. Each case file is backdated to its age, and three more entries with
 * matching names are added: one owned by another user, a directory and a symlink. All three must
 * survive. A missing directory yields 0.
 */
#include "platform/updaterepo/repo_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace updaterepo {
namespace {

namespace fs = std::filesystem;

TEST(RemoveStaleTemporaries, RemovesOnlyOldTemporaryFilesOfOurs) {
  TempDir dir;
  const std::string ours = ".tmp-pkg.zip.0123456789abcdef";
  // Sets both access and modification time `minutes` back from now; an ASSERT failing inside the
  // lambda returns only from the lambda, not from the test.
  auto age = [&](const std::string& name, int minutes) {
    const std::string path = dir.path() + "/" + name;
    struct utimbuf times {};
    times.actime = times.modtime = time(nullptr) - minutes * 60;
    ASSERT_EQ(utime(path.c_str(), &times), 0) << name;
  };
  // Every case file is written and aged identically, so only its name and age decide `removed`;
  // the cut-off lies somewhere between 1 and 11 minutes.
  struct Case {
    std::string name;
    int minutesOld;
    bool removed;
  } cases[] = {
      {ours, 11, true},
      {".tmp-other.xml.fedcba9876543210", 600, true},
      {".tmp-fresh.zip.0123456789abcdef", 1, false},   // a transfer in progress
      {".tmp-short.zip.0123", 600, false},              // not a name we make
      {"pkg.zip", 600, false},
      {".tmp-x.0123456789ABCDEF", 600, false},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, "partial");
    age(c.name, c.minutesOld);
  }
  const std::string others = ".tmp-others.zip.00000000000000aa";
  dir.Write(others, "another user's");
  age(others, 600);
  // Gives the aged file to uid and gid 65534 so it is not the current user's; chown to another
  // owner needs root, so the test must run with that privilege.
  ASSERT_EQ(chown((dir.path() + "/" + others).c_str(), 65534, 65534), 0);
  const std::string folder = ".tmp-folder.zip.00000000000000bb";
  fs::create_directory(dir.path() + "/" + folder);
  const std::string link = ".tmp-link.zip.00000000000000cc";
  fs::create_symlink(dir.path() + "/pkg.zip", dir.path() + "/" + link);

  // Two, the cases marked removed; the foreign file, the directory and the symlink match the name
  // pattern and age yet are not counted.
  EXPECT_EQ(removeStaleTemporaries(dir.path()), 2);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() + "/" + c.name), !c.removed) << c.name;
  for (const std::string& kept : {others, folder, link})
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() + "/" + kept))) << kept;
  EXPECT_EQ(removeStaleTemporaries(dir.path() + "/missing"), 0);
}

}  // namespace
}  // namespace updaterepo
