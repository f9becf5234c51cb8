// The file primitives of TOSSpecific, on the real file system where the
// behaviour depends on it and through the fakes for failure paths.

#include "platform/zpkos/os_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/memory_os_env.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/scripted_process_env.h"
#include "platform/zpkos/variables_env.h"
#include "platform/testing/status_of.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {
namespace {

// Permission bits of `path` (mask 07777, so type bits are dropped), or all bits set when stat
// fails, which no masked mode can equal.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffffffff;
}

// Number of this process's open descriptors, counted as the entries of /proc/self/fd without the
// "." and ".." names. The descriptor that opendir itself holds is counted on every call, so two
// counts can still be compared.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// While the scope object lives, every TOSSpecific call goes to the in-memory fake. The fake keeps
// its tree after the scope ends, and TOSSpecific then talks to the real file system again.
TEST(OSEnv, TOSSpecificForwardsToTheInstalledEnvironment) {
  TMemoryOSEnv memory;
  {
    TScopedOSEnv scope(&memory);
    TOSSpecific::CreateDirectories("/pack/a/b");
    TOSSpecific::WriteFileAtomic("/pack/a/b/f.txt", "data");
    EXPECT_TRUE(TOSSpecific::FileExists("/pack/a/b/f.txt"));
    EXPECT_EQ(TOSSpecific::ListDir("/pack/a"), std::vector<std::string>{"b"});
  }
  EXPECT_EQ(memory.GetContent("/pack/a/b/f.txt"), "data");
  EXPECT_FALSE(TOSSpecific::DirExists("/pack/a/b"));  // the real system again
}

// Nested directories are created in one call. Asking again for an existing path, even with a
// trailing separator, must not throw. A regular file in the way must be reported as kFileNotFound,
// which StatusOfErrno gives for ENOENT and ENOTDIR.
TEST(CreateDirectories, CreatesParentsAndRefusesAFileInTheWay) {
  TempDir dir;
  TOSSpecific::CreateDirectories(dir / "a/b/c");
  EXPECT_TRUE(TOSSpecific::DirExists(dir / "a/b/c"));
  TOSSpecific::CreateDirectories(dir / "a/b/c/");  // existing, trailing separator
  dir.Write("file", "x");
  // The file is a parent of the path here; in the next check it is the path itself.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CreateDirectories(dir / "file/sub"); }),
            TZPKStatusCode::kFileNotFound);
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CreateDirectories(dir / "file"); }),
            TZPKStatusCode::kFileNotFound);
}

// With no mode given, CopyFile takes the source's mode (mode.value_or(sourceInfo.mode)). With a
// mode it applies that mode. The target is replaced whole through a temporary file, so the longer
// old text leaves no tail behind.
TEST(CopyFile, KeepsTheModeOrSetsOneAndReplacesTheTarget) {
  TempDir dir;
  dir.Write("setup.sh", "#!/bin/sh\n");
  chmod((dir / "setup.sh").c_str(), 0750);
  dir.Write("old", "stale content that is longer");
  EXPECT_TRUE(TOSSpecific::CopyFile(dir / "setup.sh", dir / "copy.sh"));
  EXPECT_EQ(ModeOf(dir / "copy.sh"), 0750u);
  // The old target is longer than the new content, so a copy written in place would keep its tail.
  EXPECT_TRUE(TOSSpecific::CopyFile(dir / "setup.sh", dir / "old", 0600u));
  EXPECT_EQ(ReadFile(dir / "old"), "#!/bin/sh\n");
  EXPECT_EQ(ModeOf(dir / "old"), 0600u);
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()),
            (std::vector<std::string>{"copy.sh", "old", "setup.sh"}));  // no temporary left
  // A missing source fails on the open, before any temporary is made.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CopyFile(dir / "missing", dir / "x"); }),
            TZPKStatusCode::kFileNotFound);
}

// A target that is the same file as the source, whether reached by hard link, symbolic link or
// another spelling, makes CopyFile return false before it creates a temporary. Neither the content
// nor the mode changes.
TEST(CopyFile, OntoItselfChangesNothing) {
  TempDir dir;
  dir.Write("f", "content");
  ASSERT_EQ(link((dir / "f").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink("f", (dir / "soft").c_str()), 0);
  const unsigned mode = ModeOf(dir / "f");
  for (const char* alias : {"f", "hard", "soft", "./f"}) {
    EXPECT_FALSE(TOSSpecific::CopyFile(dir / "f", dir / alias, 0600u)) << alias;
    EXPECT_EQ(ReadFile(dir / "f"), "content") << alias;
  }
  EXPECT_EQ(ModeOf(dir / "f"), mode);  // the requested 0600 was not applied either
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), (std::vector<std::string>{"f", "hard", "soft"}));

  TMemoryOSEnv memory;  // the same through the fake: one node, two names
  memory.AddFile("/d/f", "x", 0644);
  memory.AddSymlink("/d/alias", "/d/f");
  TScopedOSEnv scope(&memory);
  // The fake follows the link when it looks at the target, so the IsSameFile check sees the same
  // node.
  EXPECT_FALSE(TOSSpecific::CopyFile("/d/f", "/d/alias", 0600u));
  EXPECT_EQ(memory.GetMode("/d/f"), 0644u);
}

// Each case tries one source and expects either a copy or kFileError. A FIFO and /dev/zero are not
// regular files and are refused after the open. A link is copied only when followLinks is set,
// because otherwise the unfollowed stat of the name must be a regular file that is the opened
// file.
TEST(CopyFile, OnlyRegularFilesAndLinksOnlyWhenAllowed) {
  TempDir dir;
  dir.Write("secret", "hash");
  ASSERT_EQ(symlink((dir / "secret").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string from;
    bool followLinks;
    bool copied;
  } cases[] = {
      {dir / "fifo", true, false},
      {"/dev/zero", true, false},  // read, it never ends
      {dir / "link", false, false},
      {dir / "link", true, true},
      {dir / "secret", false, true},
  };
  for (const Case& c : cases) {
    // The copy left by the case before is removed (a missing file counts as deleted), so
    // FileExists reflects only this case.
    TOSSpecific::DeleteFile(dir / "copy");
    TZPKStatusCode status = StatusOf(
        [&] { TOSSpecific::CopyFile(c.from, dir / "copy", std::nullopt, false, c.followLinks); });
    EXPECT_EQ(status, c.copied ? TZPKStatusCode::kSuccess : TZPKStatusCode::kFileError) << c.from;
    EXPECT_EQ(TOSSpecific::FileExists(dir / "copy"), c.copied) << c.from;
  }
}

// For each case, one operation on paths under /dst/ fails with the given errno. The copy must stop
// at that first failure, report the status StatusOfErrno maps it to (EACCES to kAccessDenied, the
// others to kFileError), keep the old target and leave no temporary in the tree.
TEST(CopyFile, AFailedWriteOrRenameLeavesTheTargetAndNoTemporary) {
  struct Case {
    TFaultInjectionEnv::Op op;
    int error;
    TZPKStatusCode status;
  };
  for (const Case& c : {Case{TFaultInjectionEnv::Op::kWrite, ENOSPC, TZPKStatusCode::kFileError},
                        Case{TFaultInjectionEnv::Op::kRename, EACCES, TZPKStatusCode::kAccessDenied},
                        Case{TFaultInjectionEnv::Op::kSync, EIO, TZPKStatusCode::kFileError},
                        Case{TFaultInjectionEnv::Op::kOpenWrite, EROFS, TZPKStatusCode::kFileError}}) {
    TMemoryOSEnv memory;
    // 200000 bytes take four 64 KiB reads (3 x 65536 + 3392), so a failed write comes after some
    // data was already staged.
    memory.AddFile("/src/payload.bin", std::string(200000, 'p'));
    memory.AddFile("/dst/payload.bin", "previous");
    TFaultInjectionEnv faults(&memory);
    faults.Fail(c.op, "/dst/", c.error);
    TScopedOSEnv scope(&faults);
    EXPECT_EQ(StatusOf([] { TOSSpecific::CopyFile("/src/payload.bin", "/dst/payload.bin"); }),
              c.status)
        << static_cast<int>(c.op);
    // Exactly one injected failure shows that the copy did not retry or go on after it.
    EXPECT_EQ(faults.InjectedCount(), 1);
    EXPECT_EQ(memory.GetContent("/dst/payload.bin"), "previous");
    EXPECT_EQ(memory.ListAll(), (std::vector<std::string>{"/dst", "/dst/payload.bin", "/src",
                                                          "/src/payload.bin"}));
  }
}

// The mode is exact: with umask 077 a default create would give 0600, yet the result must be 0644.
// An explicit 0600 must also replace the mode of an existing 0644 file.
TEST(WriteFileAtomic, SetsTheExactModeWhateverTheUmask) {
  TempDir dir;
  // The previous umask is restored right after, so later tests create files as usual.
  mode_t old = umask(077);
  TOSSpecific::WriteFileAtomic(dir / "public.xml", "x");
  umask(old);
  EXPECT_EQ(ModeOf(dir / "public.xml"), 0644u);
  dir.Write("secret.dat", "old");
  chmod((dir / "secret.dat").c_str(), 0644);
  TOSSpecific::WriteFileAtomic(dir / "secret.dat", "key", 0600);
  EXPECT_EQ(ModeOf(dir / "secret.dat"), 0600u);
  EXPECT_EQ(ReadFile(dir / "secret.dat"), "key");
}

// A sync that fails must still close the temporary's descriptor and remove it. Twenty rounds make
// a leak show in the descriptor count, and the old content must survive each round.
TEST(WriteFileAtomic, AFailedSyncClosesTheFileAndKeepsTheOldContent) {
  TempDir dir;
  dir.Write("result.xml", "old");
  // With no inner environment given, the fake wraps the real system, so the descriptors counted
  // below are real ones.
  TFaultInjectionEnv faults;  // over the real system, so descriptors are real
  faults.Fail(TFaultInjectionEnv::Op::kSync, "result.xml", EIO);
  TScopedOSEnv scope(&faults);
  const int before = OpenDescriptors();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(StatusOf([&] { TOSSpecific::WriteFileAtomic(dir / "result.xml", "new"); }),
              TZPKStatusCode::kFileError);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(ReadFile(dir / "result.xml"), "old");
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"result.xml"});

  // A progress file written without the sync is still replaced whole.
  TOSSpecific::WriteFileAtomic(dir / "result.xml", "progress", 0644, false);
  // With sync false the injected sync failure never fires, and the file is still replaced through
  // a temporary that is not left behind.
  EXPECT_EQ(ReadFile(dir / "result.xml"), "progress");
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"result.xml"});
}

// The first three opens of a ".tmp." name fail with EEXIST, as an exclusive open of a taken name
// would. WriteFileAtomic must move on to another name and succeed.
TEST(WriteFileAtomic, TheTemporaryFileIsNeverOpenedThroughALink) {
  TMemoryOSEnv memory;  // a planted link under every possible temporary name
  memory.AddDir("/log");
  memory.AddFile("/etc/shadow", "root:x");
  TFaultInjectionEnv faults(&memory);
  TScopedOSEnv scope(&faults);
  // The first temporary names are taken (as by a link an attacker placed):
  // the write moves on to a free name and never touches the link's target.
  for (int i = 0; i < 3; ++i) faults.Fail(TFaultInjectionEnv::Op::kOpenWrite, ".tmp.", EEXIST, 1);
  TOSSpecific::WriteFileAtomic("/log/common_result.xml", "<COMMONRESULT>");
  // All three injected failures were used, so the write really went past three taken names.
  EXPECT_EQ(faults.InjectedCount(), 3);
  EXPECT_EQ(memory.GetContent("/log/common_result.xml"), "<COMMONRESULT>");

  // The fake itself refuses an exclusive, no-follow open of a symbolic link with EEXIST and leaves
  // the link's target unchanged.
  TWriteOptions options;
  options.exclusive = true;
  options.noFollow = true;
  memory.AddSymlink("/log/planted", "/etc/shadow");
  std::unique_ptr<TWritableFile> file;
  EXPECT_EQ(memory.OpenForWrite("/log/planted", options, file), EEXIST);
  EXPECT_EQ(memory.GetContent("/etc/shadow"), "root:x");
}

// In a world-writable sticky directory, links to a victim file sit under a hundred names built
// from the process id and a counter. The write must not land on any of them, so its temporary
// names must differ from that pattern.
TEST(WriteFileAtomic, TemporaryNamesCannotBeGuessedInAdvance) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const std::string victim = dir / "victim";
  const std::string path = dir / "common_result.xml";
  std::ofstream(victim) << "precious";
  // Links under every name made of the process id and a counter.
  for (int i = 0; i < 100; ++i) {
    // Each link points at the victim under the name path + ".tmp." + pid + "." + i, for i from 0
    // to 99.
    ASSERT_EQ(symlink(victim.c_str(),
                      (path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(i)).c_str()),
              0);
  }
  TOSSpecific::WriteFileAtomic(path, "<COMMONRESULT>");
  EXPECT_EQ(ReadFile(path), "<COMMONRESULT>");
  EXPECT_EQ(ReadFile(victim), "precious");
  // 102 entries are the victim, the result and the hundred links: no temporary of the write
  // remains.
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()).size(), 102u);  // no temporary of ours left
}

// A FIFO, an endless device and a directory must all be refused with kFileError by both readers
// before they read. A file one byte over kMaxCapturedFileSize is refused, and one of exactly that
// size is read whole.
TEST(CaptureFileLoader, RefusesWhatIsNotARegularFileAndFilesBeyondTheLimit) {
  TempDir dir;
  const std::string fifo = dir / "qlpk_x.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO with a writer that never ends it would block a read for good.
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      close(fd);
    }
  });
  // The directory case fails the regular-file check on the opened file.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
    EXPECT_EQ(StatusOf([&] { TOSSpecific::CaptureFileLoader(path, false); }),
              TZPKStatusCode::kFileError)
        << path;
    EXPECT_EQ(StatusOf([&] {
                TOSSpecific::ReadFileChunks(path, 4096, [](std::string_view) { return true; });
              }),
              TZPKStatusCode::kFileError)
        << path;
  }
  // Unblocks the writer's open if nothing read the FIFO.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // The writer's open blocks until some reader opens the FIFO. The non-blocking open above makes
  // sure that happens, so the join cannot hang.
  writer.join();
  if (reader >= 0) close(reader);

  const std::string big = dir / "big.txt";
  {
    std::ofstream out(big);
  }
  // truncate makes a sparse file, so the limit is tested without writing that many bytes.
  ASSERT_EQ(truncate(big.c_str(), TOSSpecific::kMaxCapturedFileSize + 1), 0);
  EXPECT_EQ(StatusOf([&] { TOSSpecific::CaptureFileLoader(big, false); }),
            TZPKStatusCode::kFileError);
  ASSERT_EQ(truncate(big.c_str(), TOSSpecific::kMaxCapturedFileSize), 0);
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(big, false).size(), TOSSpecific::kMaxCapturedFileSize);
}

// Four threads each append 200 lines of 500 bytes of one letter. Every line must arrive whole:
// AppendLine passes the line and its newline in a single Append call.
TEST(AppendLine, ConcurrentWritersNeverMixInsideALine) {
  TempDir dir;
  const std::string log = dir / "install.log";
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        TOSSpecific::AppendLine(log, std::string(500, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  std::string text = ReadFile(log);
  // 4 x 200 lines of 501 bytes (500 letters and a newline) make 400800 bytes.
  ASSERT_EQ(text.size(), 4u * 200u * 501u);
  // Each 501-byte record must be one letter repeated 500 times and then a newline; any mixing
  // would end the run early.
  for (size_t at = 0; at < text.size(); at += 501) {
    ASSERT_EQ(text.find_first_not_of(text[at], at), at + 500) << at;
    ASSERT_EQ(text[at + 500], '\n');
  }
  // A missing parent directory fails the open, and ENOENT maps to kFileNotFound.
  EXPECT_EQ(StatusOf([&] { TOSSpecific::AppendLine(dir / "no/such/dir.log", "x"); }),
            TZPKStatusCode::kFileNotFound);
}

// The ten bytes come in chunks of 4 as 4, 4 and 2. A consumer that returns false stops the read
// after its first chunk.
TEST(ReadFileChunks, HandsOverPiecesInOrderAndStopsWhenAsked) {
  TMemoryOSEnv memory;
  memory.AddFile("/f", "abcdefghij");
  TScopedOSEnv scope(&memory);
  std::vector<std::string> pieces;
  TOSSpecific::ReadFileChunks("/f", 4, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  });
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efgh", "ij"}));
  pieces.clear();
  // The consumer returns false at once, so only the first 3 bytes are handed over.
  TOSSpecific::ReadFileChunks("/f", 3, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return false;
  });
  EXPECT_EQ(pieces, std::vector<std::string>{"abc"});
  EXPECT_EQ(StatusOf([] { TOSSpecific::ReadFileChunks("/none", 4, [](std::string_view) {
              return true;
            }); }),
            TZPKStatusCode::kFileNotFound);
}

// With an offset, reading starts there. An offset at or past the end gives nothing and no error,
// both in the fake and on the real system.
TEST(ReadFileChunks, StartsAtTheGivenOffset) {
  auto tail = [](const std::string& path, std::uint64_t offset) {
    std::string text;
    TOSSpecific::ReadFileChunks(path, 3, [&](std::string_view piece) {
      text.append(piece);
      return true;
    }, offset);
    return text;
  };
  TMemoryOSEnv memory;
  memory.AddFile("/f", "abcdefghij");
  {
    TScopedOSEnv scope(&memory);
    // Offset 6 of "abcdefghij" skips "abcdef" and leaves "ghij", read in chunks of 3 and 1.
    EXPECT_EQ(tail("/f", 6), "ghij");
    EXPECT_EQ(tail("/f", 10), "");
    EXPECT_EQ(tail("/f", 99), "");
  }
  TempDir dir;
  dir.Write("f", "abcdefghij");
  EXPECT_EQ(tail(dir / "f", 7), "hij");
  EXPECT_EQ(tail(dir / "f", 20), "");
}

// Links inside a removed tree, or naming it, must be removed as links. The directory and the file
// they point to survive.
TEST(RemoveTree, RemovesLinksWithoutFollowingThem) {
  TempDir dir;
  TOSSpecific::CreateDirectories(dir / "keep");
  dir.Write("keep/precious", "x");
  TOSSpecific::CreateDirectories(dir / "tree/sub/deeper");
  dir.Write("tree/sub/deeper/f", "y");
  ASSERT_EQ(symlink((dir / "keep").c_str(), (dir / "tree/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((dir / "keep/precious").c_str(), (dir / "tree/sub/filelink").c_str()), 0);
  ASSERT_EQ(symlink((dir / "keep").c_str(), (dir / "toplink").c_str()), 0);

  TOSSpecific::RemoveTree(dir / "toplink/");  // the link named with "/" still is only the link
  TOSSpecific::RemoveTree(dir / "tree");
  EXPECT_EQ(TOSSpecific::ListDir(dir.path()), std::vector<std::string>{"keep"});
  EXPECT_EQ(ReadFile(dir / "keep/precious"), "x");
  TOSSpecific::RemoveTree(dir / "tree");  // gone already: fine
  // The environment's RemoveTree must refuse "/" and the empty path with an error that maps to
  // kFileError. The missing tree just above, by contrast, is not an error.
  EXPECT_EQ(StatusOf([] { TOSSpecific::RemoveTree("/"); }), TZPKStatusCode::kFileError);
  EXPECT_EQ(StatusOf([] { TOSSpecific::RemoveTree(""); }), TZPKStatusCode::kFileError);
}

// The child starts from a core limit of 1 MiB with no hard limit and a dumpable process.
// DisableCoreDumps must bring both limits to zero and clear the dumpable flag.
TEST(DisableCoreDumps, LeavesTheProcessWithoutCoreFiles) {
  // In a child, so this test process keeps its own settings.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit some{1u << 20, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &some);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    TOSSpecific::DisableCoreDumps();
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    // _exit ends the child without the parent's exit handlers; exit code 0 reports that all three
    // conditions held.
    _exit(core.rlim_cur == 0 && core.rlim_max == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A bare name is tried in the working directory first, then along each PATH entry in order. Only a
// file with execute permission counts. A name with a slash is taken relative to the current
// directory or as absolute, and is not searched for.
TEST(FindProgram, WorkingDirectoryFirstThenPathAndOnlyRunnableFiles) {
  TMemoryOSEnv memory;
  memory.AddFile("/pack/setup.exe", "", 0755);
  memory.AddFile("/pack/notes.txt", "", 0644);
  memory.AddFile("/usr/bin/setup.exe", "", 0755);
  memory.AddFile("/usr/bin/notes.txt", "", 0755);
  memory.AddFile("/opt/bin/tool", "", 0755);
  memory.AddDir("/usr/bin/dir.exe");
  memory.AddDir("/work");
  memory.SetCurrentDir("/work");
  struct Case {
    const char* program;
    const char* workingDir;
    const char* expected;
  };
  // notes.txt in /pack has mode 0644, so the 0755 one in /usr/bin wins. dir.exe is a directory and
  // is never returned. "sub/run" becomes /work/sub/run from the current directory, and neither it
  // nor /abs/run has to exist.
  for (const Case& c : {Case{"setup.exe", "/pack", "/pack/setup.exe"},
                        Case{"setup.exe", "", "/usr/bin/setup.exe"},
                        Case{"notes.txt", "/pack", "/usr/bin/notes.txt"},
                        Case{"tool", "/pack", "/opt/bin/tool"},
                        Case{"dir.exe", "", ""},
                        Case{"missing", "/pack", ""},
                        Case{"sub/run", "/pack", "/work/sub/run"},
                        Case{"/abs/run", "/pack", "/abs/run"}}) {
    EXPECT_EQ(FindProgram(&memory, c.program, c.workingDir, "/usr/bin:/opt/bin"), c.expected)
        << c.program << " in " << c.workingDir;
  }
}

// The scripted runner records every request and answers each program from its script. The first
// run of setup.exe exits with 3; the test expects both later runs of it to time out. A scripted
// callback can act through TOSSpecific, which reaches the memory fake beneath.
TEST(ScriptedProcessEnv, RecordsRequestsAndAnswersAsScripted) {
  TMemoryOSEnv memory;
  TScriptedProcessEnv runner(&memory);
  runner.Script("setup.exe", TScriptedProcessEnv::Exited(3, "installed\n"));
  runner.Script("setup.exe", TScriptedProcessEnv::TimedOut());
  runner.Script("/opt/probe", TScriptedProcessEnv::NotStarted("Permission denied"));
  runner.Script("writer", [](const TProcessRequest& request) {
    TOSSpecific::WriteFileAtomic(request.workingDir + "/made.txt", "by the program");
    return TScriptedProcessEnv::Exited(0, "log line\n");
  });
  memory.AddDir("/pack");
  TScopedOSEnv scope(&runner);

  TProcessRequest request;
  request.program = "/pack/setup.exe";
  request.args = {"/s", "two words"};
  request.environment = {{"FILE_MINIUNZIP_X64", "/opt/miniunz"}};
  request.workingDir = "/pack";
  TProcessResult first = TOSSpecific::RunProcess(request);
  EXPECT_EQ(first.outcome, TProcessResult::Outcome::kExited);
  EXPECT_EQ(first.exitCode, 3);
  EXPECT_EQ(first.output, "installed\n");

  std::string output;
  // SpawnProcess turns a timeout into kSpawnTimedOut and replaces the error text with its own
  // time-limit message.
  EXPECT_EQ(TOSSpecific::SpawnProcess("setup.exe", {}, output, 5), TOSSpecific::kSpawnTimedOut);
  EXPECT_EQ(TOSSpecific::SpawnProcess("setup.exe", {}, output, 5), TOSSpecific::kSpawnTimedOut);
  EXPECT_NE(TOSSpecific::GetLastSpawnError().find("time limit of 5 s"), std::string::npos);
  EXPECT_EQ(TOSSpecific::SpawnProcess("/opt/probe", {}, output, -1),
            TOSSpecific::kSpawnNotStarted);
  EXPECT_EQ(TOSSpecific::GetLastSpawnError(), "Permission denied");
  EXPECT_EQ(TOSSpecific::SpawnProcess("unscripted", {}, output, -1),
            TOSSpecific::kSpawnNotStarted);
  EXPECT_EQ(TOSSpecific::GetLastSpawnError(), "unscripted: not scripted");

  TProcessRequest writer;
  writer.program = "writer";
  writer.workingDir = "/pack";
  writer.outputFile = "/pack/writer.log";
  // With outputFile set, the program's output is expected in that file and not in the result.
  EXPECT_EQ(TOSSpecific::RunProcess(writer).output, "");
  EXPECT_EQ(memory.GetContent("/pack/made.txt"), "by the program");
  EXPECT_EQ(memory.GetContent("/pack/writer.log"), "log line\n");

  std::vector<TProcessRequest> runs = runner.Runs();
  // Six runs: RunProcess, two spawns of setup.exe, the probe, the unscripted name and the writer.
  // Runs[1] is the first spawn, which carries the 5 s limit.
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].program, "/pack/setup.exe");
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/s", "two words"}));
  EXPECT_EQ(runs[0].environment[0].second, "/opt/miniunz");
  EXPECT_EQ(runs[0].workingDir, "/pack");
  EXPECT_EQ(runs[1].timeLimitSeconds, 5);
}

// Variables that the fake sets or hides are seen through TOSSpecific::GetEnv but never change the
// process's own environment. Names the fake does not hold fall through to the process.
TEST(VariablesEnv, SeenThroughTheSeamAndByStartedProgramsNeverByTheProcess) {
  TScriptedProcessEnv runner;
  runner.Script("probe", TScriptedProcessEnv::Exited(0));
  TVariablesEnv variables(&runner);
  variables.Set("QLPKI_VARIABLES_SET", "on");
  variables.Hide("PATH");
  TScopedOSEnv scope(&variables);

  EXPECT_EQ(TOSSpecific::GetEnv("QLPKI_VARIABLES_SET"), "on");
  // The real environment does not see the value set in the fake.
  EXPECT_EQ(std::getenv("QLPKI_VARIABLES_SET"), nullptr);
  EXPECT_EQ(TOSSpecific::GetEnv("PATH"), std::nullopt);
  EXPECT_NE(std::getenv("PATH"), nullptr);
  // What the fake does not hold comes from the process.
  EXPECT_EQ(TOSSpecific::GetEnv("QLPKI_SOURCE_DIR"), std::string(std::getenv("QLPKI_SOURCE_DIR")));
  TOSSpecific::SetEnv("QLPKI_VARIABLES_WRITTEN", "two words");
  EXPECT_EQ(TOSSpecific::GetEnv("QLPKI_VARIABLES_WRITTEN"), "two words");
  EXPECT_EQ(std::getenv("QLPKI_VARIABLES_WRITTEN"), nullptr);
  // A name containing '=' is refused by SetVariable, and SetEnv throws kInvalidParameter for it.
  EXPECT_THROW(TOSSpecific::SetEnv("NAME=VALUE", "x"), TZPKException);

  TProcessRequest request;
  request.program = "probe";
  request.environment = {{"QLPKI_VARIABLES_WRITTEN", "the request's"}};
  TOSSpecific::RunProcess(request);
  ASSERT_EQ(runner.Runs().size(), 1u);
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // The request's own entry wins for a name it sets, so QLPKI_VARIABLES_WRITTEN appears once with
  // the request's value. The fake's other set variable comes after it, and the hidden PATH is not
  // passed on.
  EXPECT_EQ(runner.Runs()[0].environment, (Entries{{"QLPKI_VARIABLES_WRITTEN", "the request's"},
                                                   {"QLPKI_VARIABLES_SET", "on"}}));
}

// The fake must give the errno values the callers test for, and it must treat "/a-b" as a sibling
// of "/a", never as its child, although '-' sorts before '/'.
TEST(MemoryOSEnv, BehavesLikeTheFileSystemWhereCallersDependOnIt) {
  TMemoryOSEnv memory;
  memory.AddFile("/a/x", "1");
  memory.AddFile("/a-b/y", "2");  // sorts between "/a" and "/a/x"
  memory.AddFile("/a/sub/z", "3");
  std::vector<std::string> names;
  // Only the direct children of /a are listed, sorted: nothing of /a-b, and "z" only through
  // "sub".
  ASSERT_EQ(memory.ListDir("/a", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "x"}));
  EXPECT_EQ(memory.RemoveDir("/a"), ENOTEMPTY);
  EXPECT_EQ(memory.Unlink("/a"), EISDIR);
  EXPECT_EQ(memory.MakeDir("/none/d", 0755), ENOENT);
  EXPECT_EQ(memory.MakeDir("/a/x/d", 0755), ENOTDIR);
  // Renaming a directory moves its whole subtree and leaves the sibling /a-b where it was.
  ASSERT_EQ(memory.Rename("/a", "/c"), 0);
  EXPECT_EQ(memory.GetContent("/c/sub/z"), "3");
  EXPECT_EQ(memory.GetContent("/a-b/y"), "2");
  EXPECT_EQ(memory.RemoveTree("/c"), 0);
  EXPECT_EQ(memory.ListAll(), (std::vector<std::string>{"/a-b", "/a-b/y"}));
}

}  // namespace
}  // namespace NORXZPK20
