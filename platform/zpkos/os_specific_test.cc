/*
 * Tests of TOSSpecific's file, path, identity and allocator services, plus the fixed text forms of
 * TCIMDateTime and TZPKException. File tests work in a fresh TempDir and check failures by the
 * status code StatusOf reports for a call. The PlantedFiles fixture needs root so it can place
 * entries of another user in a shared directory, and it checks that refused calls wrote through
 * none of them. GetMachineType is run against a TMemoryOSEnv installed by TScopedOSEnv, so each
 * case has its own firmware file. The allocator tests run in child processes through EXPECT_EXIT,
 * so data limits and malloc settings never reach the test process.
 */
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/testing/planted_files.h"
#include "platform/testing/status_of.h"
#include "platform/zpkos/memory_os_env.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

// Binary mode, so "\r" and NUL bytes reach the file as given.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(OSSpecificFiles, ExistenceSizeAndDirectoryCreation) {
  TempDir dir;
  WriteFile(dir / "a.txt", "hello");
  EXPECT_TRUE(TOSSpecific::FileExists(dir / "a.txt"));
  // A directory is not a file here: FileExists takes only non-directory entries.
  EXPECT_FALSE(TOSSpecific::FileExists(dir.path()));
  EXPECT_TRUE(TOSSpecific::DirExists(dir.path()));
  EXPECT_FALSE(TOSSpecific::DirExists(dir / "a.txt"));
  EXPECT_EQ(TOSSpecific::GetFileSize(dir / "a.txt"), 5u);
  EXPECT_EQ(StatusOf([&] { TOSSpecific::GetFileSize(dir / "missing"); }),
            TZPKStatusCode::kFileNotFound);

  EXPECT_TRUE(TOSSpecific::CreateDir(dir / "sub"));
  // CreateDir reports whether the directory exists afterwards, so a repeat call is true too.
  EXPECT_TRUE(TOSSpecific::CreateDir(dir / "sub"));  // already there is fine
  // Only one level is made: a missing parent gives false, not an exception.
  EXPECT_FALSE(TOSSpecific::CreateDir(dir / "no/such/parent"));
  EXPECT_FALSE(TOSSpecific::CreateDir(dir / "a.txt"));
}

TEST(OSSpecificFiles, ListDirIsSortedAndSkipsDotEntries) {
  TempDir dir;
  for (const char* name : {"b.qlt", "A.qlt", "a.qlt", "c"}) WriteFile(dir / name, "");
  TOSSpecific::CreateDir(dir / "d");
  // Sorted by byte value, so "A" (0x41) comes before "a" (0x61), and the directory "d" is listed
  // with the files.
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()),
            (std::vector<std::string>{"A.qlt", "a.qlt", "b.qlt", "c", "d"}));
  EXPECT_EQ(StatusOf([&] { TOSSpecific::ListDir(dir / "missing"); }),
            TZPKStatusCode::kFileNotFound);
}

TEST(OSSpecificFiles, CaptureFileLoaderKeepsOrDropsLineEnds) {
  TempDir dir;
  WriteFile(dir / "list", "1234,5678\r\n9999\n");
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "list", false), "1234,5678\r\n9999\n");
  // Every "\r" and "\n" is removed, not only line ends at the end of the file, so "1234,5678" and
  // "9999" run together.
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "list", true), "1234,56789999");
  std::string binary("a\0b", 3);
  WriteFile(dir / "bin", binary);
  // The NUL in the middle is kept, so the content is not cut at the first zero byte.
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "bin", false), binary);
}

TEST(OSSpecificFiles, CaptureFileLoaderFailuresCarryTheirStatus) {
  TempDir dir;
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CaptureFileLoader(dir / "missing", false); }),
            TZPKStatusCode::kFileNotFound);
  // A directory is not a regular file, so it gives kFileError (status 11).
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CaptureFileLoader(dir.path(), false); }),
            TZPKStatusCode::kFileError);
  if (geteuid() != 0) {  // root reads every file
    WriteFile(dir / "secret", "x");
    chmod((dir / "secret").c_str(), 0);
    EXPECT_EQ(StatusOf([&] { TOSSpecific::CaptureFileLoader(dir / "secret", false); }),
              TZPKStatusCode::kAccessDenied);
  }
}

TEST(OSSpecificFiles, ReadPrivateFileRefusesFilesOthersMayReadOrWrite) {
  TempDir dir;
  const std::string path = dir / "key";
  WriteFile(path, "secret\n");
  chmod(path.c_str(), 0600);
  EXPECT_EQ(TOSSpecific::ReadPrivateFile(path), "secret\n");
  // Each mode adds one read or write bit for group or others to 0600, and each one is refused.
  for (mode_t mode : {0640, 0620, 0604, 0602, 0644}) {
    chmod(path.c_str(), mode);
    EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadPrivateFile(path); }), TZPKStatusCode::kAccessDenied)
        << std::oct << mode;
  }
  chmod(path.c_str(), 0600);
  if (geteuid() == 0) {  // only root can give the file to another user
    // Gives the file to another user id, so the owner rule is tested apart from the mode rule.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadPrivateFile(path); }), TZPKStatusCode::kAccessDenied);
  }
  // Unlike CaptureFileLoader, ReadPrivateFile refuses a directory as kAccessDenied.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadPrivateFile(dir.path()); }),
            TZPKStatusCode::kAccessDenied);
  EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadPrivateFile(dir / "missing"); }),
            TZPKStatusCode::kFileNotFound);
}

// Files in a directory that anyone may write, planted there by another user.
class PlantedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp fails the test when it is not run as root, rather than skipping it.
    ASSERT_EQ(geteuid(), 0u) << "planting as another user needs root";
    WriteFile(victim_, "precious\n");
    ASSERT_TRUE(shared_.plantFile("foreign", "planted\n", 0644));
    ASSERT_TRUE(shared_.plantLink("link", victim_));
    // The target "not-yet" must still be absent afterwards, so creating through a dangling link
    // would show.
    ASSERT_TRUE(shared_.plantLink("dangling", shared_ / "not-yet"));
    ASSERT_TRUE(shared_.plantDir("dir"));
  }
  // What the planted entries and the link's target hold afterwards.
  void ExpectUntouched() {
    // Each check covers one way a refused call could have acted: writing the victim through the
    // link, writing the foreign file, creating the dangling link's target, or filling the planted
    // directory.
    EXPECT_EQ(ReadFileText(victim_), "precious\n");
    EXPECT_EQ(ReadFileText(shared_ / "foreign"), "planted\n");
    EXPECT_FALSE(fs::exists(shared_ / "not-yet"));
    EXPECT_TRUE(fs::is_empty(shared_ / "dir"));
    struct stat st {};
    ASSERT_EQ(lstat((shared_ / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  static std::string ReadFileText(const std::string& path) { return ReadFile(path); }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before shared_ and victim_ use its
  // path.
  SharedDirectory shared_{dir_.path(), "shared"};
  std::string victim_ = dir_ / "victim";
};

TEST_F(PlantedFiles, ReadOwnFileTakesOnlyOurOwnRegularFilesThatOthersCannotWrite) {
  WriteFile(shared_ / "ours", "mine\n");
  // 0644 is accepted: ReadOwnFile refuses only write bits of group and others, not read bits.
  chmod((shared_ / "ours").c_str(), 0644);
  EXPECT_EQ(TOSSpecific::ReadOwnFile(shared_ / "ours"), "mine\n");
  // Another user's file, a link to our victim, a dangling link and a directory are all refused
  // with kAccessDenied.
  for (const char* name : {"foreign", "link", "dangling", "dir"}) {
    EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadOwnFile(shared_ / name); }), TZPKStatusCode::kAccessDenied)
        << name;
  }
  // 0664 lets the group write and 0646 lets others write; either one refuses the file.
  for (mode_t mode : {0664, 0646}) {
    chmod((shared_ / "ours").c_str(), mode);
    EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadOwnFile(shared_ / "ours"); }), TZPKStatusCode::kAccessDenied)
        << std::oct << mode;
  }
  EXPECT_EQ(StatusOf([&] { TOSSpecific::ReadOwnFile(shared_ / "missing"); }), TZPKStatusCode::kFileNotFound);
  ExpectUntouched();
}

TEST_F(PlantedFiles, AppendLineWritesThroughNothingPlanted) {
  for (const char* name : {"foreign", "link", "dangling", "dir"}) {
    // Only failure is required here, whatever its status, because each entry fails for its own
    // reason.
    EXPECT_NE(StatusOf([&] { TOSSpecific::AppendLine(shared_ / name, "entry"); }), TZPKStatusCode::kSuccess)
        << name;
  }
  ExpectUntouched();
  // Our own file is appended to, and loses the write bits others had.
  TOSSpecific::AppendLine(shared_ / "ours.log", "one");
  // Widens the mode so the second append must take the group and others write bits away again,
  // which leaves 0644.
  chmod((shared_ / "ours.log").c_str(), 0666);
  TOSSpecific::AppendLine(shared_ / "ours.log", "two");
  EXPECT_EQ(ReadFile(shared_ / "ours.log"), "one\ntwo\n");
  EXPECT_EQ(fs::status(shared_ / "ours.log").permissions(), fs::perms(0644));
}

TEST_F(PlantedFiles, RecreateOwnDirectoryRefusesOthersEntriesAndRenewsOurs) {
  // Another user's directory, a link and another user's file are all left alone and refused.
  for (const char* name : {"dir", "link", "foreign"}) {
    EXPECT_EQ(StatusOf([&] { TOSSpecific::RecreateOwnDirectory(shared_ / name); }),
              TZPKStatusCode::kAccessDenied)
        << name;
  }
  ExpectUntouched();
  // A leftover tree of ours, with nested content, is removed whole before the empty directory is
  // made.
  fs::create_directories(shared_ / "web/old");
  WriteFile(shared_ / "web/old/stale.xml", "stale");
  TOSSpecific::RecreateOwnDirectory(shared_ / "web");
  EXPECT_TRUE(fs::is_empty(shared_ / "web"));
  EXPECT_EQ(fs::status(shared_ / "web").permissions(), fs::perms(0700));
  // A name that does not exist yet is simply created.
  TOSSpecific::RecreateOwnDirectory(shared_ / "new");
  EXPECT_TRUE(fs::is_directory(shared_ / "new"));
}

TEST(OSSpecificFiles, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  WriteFile(dir / "result.xml", "old");
  TOSSpecific::WriteFileAtomic(dir / "result.xml", "new content");
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "result.xml", false), "new content");
  // Only the target is listed, so the temporary file was renamed over it and none is left behind.
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"result.xml"});
  // A missing parent directory fails as kFileNotFound, and no file is made.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::WriteFileAtomic(dir / "none/x.xml", "y"); }),
            TZPKStatusCode::kFileNotFound);
}

TEST(OSSpecificFiles, WriteFileAtomicInPiecesWritesThemInOrderOrNothing) {
  TempDir dir;
  WriteFile(dir / "result.xml", "old");
  TOSSpecific::WriteFileAtomicInPieces(dir / "result.xml", [](const TOSSpecific::TPieceWriter& write) {
    write("new ");
    // An empty piece adds nothing.
    write("");
    write("content");
  });
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "result.xml", false), "new content");
  // A producer that fails halfway leaves the old file and no temporary.
  EXPECT_THROW(TOSSpecific::WriteFileAtomicInPieces(dir / "result.xml",
                                                    [](const TOSSpecific::TPieceWriter& write) {
                                                      write("half");
                                                      throw std::runtime_error("stopped");
                                                    }),
               std::runtime_error);
  // The writer threw after "half", yet the old content is still there and no temporary is left.
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "result.xml", false), "new content");
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"result.xml"});
}

TEST(OSSpecificFiles, RenameFileReplacesTheTarget) {
  TempDir dir;
  WriteFile(dir / "new", "fresh");
  WriteFile(dir / "old", "stale");
  TOSSpecific::RenameFile(dir / "new", dir / "old");
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(dir / "old", false), "fresh");
  EXPECT_FALSE(TOSSpecific::FileExists(dir / "new"));
  // The source is gone after the first rename, so renaming it again gives kFileNotFound.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::RenameFile(dir / "new", dir / "old"); }),
            TZPKStatusCode::kFileNotFound);
}

TEST(OSSpecificPaths, RelocateRelativePath) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  // A trailing separator on base is not doubled, an absolute path is kept, an empty path gives
  // base, an empty base gives path unchanged, and "./x" is joined as written, with no normalising.
  for (const Case& c : std::vector<Case>{{"/opt/q", "templates", "/opt/q/templates"},
                                         {"/opt/q/", "templates", "/opt/q/templates"},
                                         {"/opt/q", "/abs/dir", "/abs/dir"},
                                         {"/opt/q", "", "/opt/q"},
                                         {"", "rel", "rel"},
                                         {"/opt/q", "./x", "/opt/q/./x"}}) {
    EXPECT_EQ(TOSSpecific::RelocateRelativePath(c.base, c.path), c.expected)
        << c.base << " + " << c.path;
  }
}

TEST(OSSpecificIdentity, ProgramDirEnvironmentAndTime) {
  std::string dir = TOSSpecific::GetProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir[0], '/');
  // The test program itself, zpkos_test, lies in the program directory.
  EXPECT_TRUE(TOSSpecific::FileExists(dir + "/zpkos_test"));

  // A value with spaces comes back as it was set.
  TOSSpecific::SetEnv("ZPKCORE_TEST_VAR", "v a l");
  EXPECT_EQ(TOSSpecific::GetEnv("ZPKCORE_TEST_VAR"), "v a l");
  EXPECT_EQ(TOSSpecific::GetEnv("ZPKCORE_TEST_UNSET_VAR"), std::nullopt);

  std::string type = TOSSpecific::GetMachineType();
  EXPECT_FALSE(type.empty());
  EXPECT_EQ(type.find('/'), std::string::npos);
  EXPECT_EQ(type.find(".."), std::string::npos);
  EXPECT_FALSE(TOSSpecific::GetMachineName().empty());

  // The 25 characters are 14 date and time digits, "." at index 14, six microsecond digits, a sign
  // at index 21 and three offset digits.
  std::string stamp = TOSSpecific::GetLocalTime().ToString();
  EXPECT_EQ(stamp.size(), 25u) << stamp;
  EXPECT_EQ(stamp[14], '.');
  EXPECT_TRUE(stamp[21] == '+' || stamp[21] == '-');
}

// The machine type names log and result files, so what the firmware reports
// is cut down to a file-name word.
TEST(OSSpecificIdentity, MachineTypeIsTheProductNameMadeAFileNameWord) {
  const struct {
    const char* productName;  // nullptr: the file is absent
    const char* type;
  } cases[] = {
      {"ProServ DL380 Gen10\n", "ProServ_DL380_Gen10"},
      {"X-1.5  (beta)\nsecond line\n", "X-1.5_beta"},
      {"../../etc/passwd\n", "Unknown"},
      {"a/b\tc\n", "abc"},
      {"\n", "Unknown"},
      {nullptr, "Unknown"},
  };
  for (const auto& c : cases) {
    TMemoryOSEnv memory;
    // With no AddFile the fake has no product file, which is the absent case.
    if (c.productName != nullptr) memory.AddFile("/sys/class/dmi/id/product_name", c.productName);
    // From here on the environment services read the fake, so GetMachineType sees only this case's
    // file.
    TScopedOSEnv scoped(&memory);
    EXPECT_EQ(TOSSpecific::GetMachineType(), c.type) << (c.productName ? c.productName : "absent");
  }
}

TEST(OSSpecificIdentity, BelowNormalPriorityReportsItsOutcome) {
  errno = 0;
  int before = getpriority(PRIO_PROCESS, 0);
  int error = TOSSpecific::SetBelowNormalPriority();
  if (error == 0) {
    // Below normal is nice value 10.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 10);
  } else {  // only a process already below that level, without rights, may fail
    EXPECT_EQ(error, EACCES);
    // A process already at nice 11 or more needs rights to move back up to 10, so only then is
    // EACCES accepted.
    EXPECT_GT(before, 10);
  }
}

// Ends the process with 0 when, under a data limit below the reservation,
// 64 MiB of small blocks can still be allocated.
[[noreturn]] void AllocateAfterAFailedReservation() {
  // A 256 MiB data limit is below the 1 GiB asked for, so ReserveHeap must fail; exit 2 marks a
  // limit that could not be set or a reservation that succeeded anyway.
  const rlimit limit{256u << 20, 256u << 20};
  if (setrlimit(RLIMIT_DATA, &limit) != 0 || TOSSpecific::ReserveHeap(1u << 30)) std::_Exit(2);
  std::vector<void*> small;
  // 16384 blocks of 4096 bytes make 64 MiB, well under the limit; a failed malloc ends with 3.
  for (int i = 0; i < 16384; ++i) {
    small.push_back(std::malloc(4096));
    if (small.back() == nullptr) std::_Exit(3);
  }
  std::_Exit(0);
}

TEST(OSSpecificIdentity, ReserveHeapGrowsTheHeapOnceForTheAllocationsThatFollow) {
  // Reserving zero bytes grows nothing and reports false.
  EXPECT_FALSE(TOSSpecific::ReserveHeap(0));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator does not take its blocks from the heap.
  EXPECT_FALSE(TOSSpecific::ReserveHeap(32u << 20));
#else
  ASSERT_TRUE(TOSSpecific::ReserveHeap(32u << 20));
  // sbrk(0) is the current break; 4096 blocks of 4 KiB (16 MiB) fit inside the 32 MiB reservation,
  // so the break must not move.
  void* const end = sbrk(0);
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 4096; ++i) {  // 16 MiB of small blocks, each written
    blocks.push_back(std::make_unique<char[]>(4096));
    // Writing one byte per block makes the allocation touch its memory.
    blocks.back()[0] = 1;
  }
  EXPECT_EQ(sbrk(0), end) << "the heap grew again within its reservation";

  // Where the address space is too small for it, the reservation fails and
  // the program goes on allocating as without it.
  EXPECT_EXIT(AllocateAfterAFailedReservation(), ::testing::ExitedWithCode(0), "");
#endif
}

// Frees 256 small blocks and ends with 0 when none of them waits in a fast
// bin, 1 when some do.
[[noreturn]] void FreeSmallBlocks(bool mergeAtOnce) {
  // Exit 2 when the allocator refuses the setting, told apart from the outcomes 0 and 1.
  if (mergeAtOnce && !TOSSpecific::MergeFreedBlocksAtOnce()) std::_Exit(2);
  std::vector<void*> blocks(256);
  // 48 bytes is within the sizes glibc's malloc keeps in fast bins by default.
  for (void*& block : blocks) block = std::malloc(48);
  for (void* block : blocks) std::free(block);
  // fsmblks counts the bytes of freed blocks that are held in fast bins.
  std::_Exit(mallinfo2().fsmblks == 0 ? 0 : 1);
}

TEST(OSSpecificIdentity, MergeFreedBlocksAtOnceLeavesNoSmallBlockWaitingInAFastBin) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator has no fast bins and takes no setting.
  EXPECT_FALSE(TOSSpecific::MergeFreedBlocksAtOnce());
#else
  // Without the setting some blocks must wait in fast bins (exit 1); otherwise the test proves
  // nothing.
  EXPECT_EXIT(FreeSmallBlocks(false), ::testing::ExitedWithCode(1), "") << "the allocator keeps no fast bins";
  EXPECT_EXIT(FreeSmallBlocks(true), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(CIMDateTime, ToStringIsFixedWidth) {
  // The offset is in minutes with a sign and three digits (-300, +060), and microseconds are
  // padded to six digits.
  EXPECT_EQ(TCIMDateTime(2026, 1, 2, 3, 4, 5, 6, -300).ToString(), "20260102030405.000006-300");
  EXPECT_EQ(TCIMDateTime(2026, 12, 31, 23, 59, 59, 999999, 60).ToString(),
            "20261231235959.999999+060");
}

TEST(ZPKException, WhatIsTheStatusTextWithDetail) {
  TZPKException plain(TZPKStatusCode::kNotFound);
  // Without a detail, what() is the status text alone; with one it is the text, ": " and the
  // detail.
  EXPECT_STREQ(plain.what(), "Class, instance or property not found");
  TZPKException detailed(TZPKStatusCode::kFileNotFound, "/x/y.xml");
  EXPECT_STREQ(detailed.what(), "File not found: /x/y.xml");
  TZPKException copy = detailed;
  EXPECT_EQ(copy.GetStatus(), TZPKStatusCode::kFileNotFound);
  EXPECT_STREQ(copy.what(), detailed.what());
  EXPECT_EQ(TZPKStatusCode(999).TranslateStatusCode(), "Unknown status 999");
  // Each of these codes has its own text, not the "Unknown status" fallback.
  for (int code : {4, 11, 15, 26, 27}) {
    EXPECT_EQ(TZPKStatusCode(code).TranslateStatusCode().find("Unknown"), std::string::npos);
  }
}

}  // namespace
}  // namespace NORXZPK20
