#pragma once
// Operating-system services of the core library. Code above platform/ reaches
// the operating system only through this class (and the other platform
// libraries). Failures throw TZPKException unless an operation says otherwise.
// Every file, process, clock and environment service forwards to the
// installed TOSEnv (os_env.h): the POSIX one, or a test's fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/zpkos/cim_datetime.h"
#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

// A loaded provider module. Modules stay loaded until the process ends.
class TNSPLibrary {
 public:
  TNSPLibrary(std::string name, std::string path, void* handle)
      : name_(std::move(name)), path_(std::move(path)), handle_(handle) {}
  const std::string& GetName() const { return name_; }
  const std::string& GetPath() const { return path_; }
  // The address of an exported symbol, or nullptr.
  void* FindSymbol(const std::string& symbol) const;

 private:
  std::string name_, path_;
  void* handle_;
};

// A regular file read from its start in pieces, for parsers that pull their
// input and never hold the whole file. Opening fails as
// TOSSpecific::CaptureFileLoader does, without its size limit.
class TFileReader {
 public:
  explicit TFileReader(const std::string& path);
  // Fills up to `size` bytes of `buffer`; 0 at the end of the file. A read
  // error throws status 11 with the path and the system's reason.
  std::size_t Read(char* buffer, std::size_t size);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<TReadableFile> file_;
};

class TOSSpecific {
 public:
  static const std::string kFileSeparator;  // "/"

  // Results of SpawnProcess besides the program's own exit code 0..255.
  static constexpr int kSpawnNotStarted = -1;
  static constexpr int kSpawnTimedOut = -2;

  // --- identity of the process and the machine
  static bool IsAdmin();                     // effective user id 0
  // Called once a password has been read: the process leaves no core file
  // (RLIMIT_CORE 0, not dumpable) from then on. Failures are ignored.
  static void DisableCoreDumps();
  static std::string GetMachineName();       // host name
  static std::string GetCurrentUserName();   // login name of the effective user; "" if unknown
  static std::string GetMachineType();       // DMI product name, file-name safe; "Unknown" if unreadable
  static TCIMDateTime GetLocalTime();
  static std::string GetProgramPath();       // of /proc/self/exe
  static std::string GetProgramDir();        // its directory, without trailing separator
  static void SetLowPriority();              // below normal; failures are ignored
  // The same, reporting: 0 on success, else the system error number.
  static int SetBelowNormalPriority();
  // For a process that builds a large model in memory, called once early
  // from the main thread: the heap is grown now by `bytes` (and later in
  // steps of that size), and that range is backed by huge pages where the
  // system allows, so filling it costs few page faults. True when the heap
  // was grown; false (nothing changed) where the allocator is not the
  // system's or the heap cannot grow.
  static bool ReserveHeap(std::size_t bytes);
  // For the same process: a freed small block goes straight into the
  // allocator's bins, merged with its free neighbours while it is still in
  // the caches, instead of into a fast bin, whose blocks wait to be merged
  // in one later sweep over all of them. Freeing a large model's hundreds of
  // thousands of small blocks would leave that sweep to walk them cold.
  // True when the allocator took the setting.
  static bool MergeFreedBlocksAtOnce();

  // --- environment and time
  static std::optional<std::string> GetEnv(const std::string& name);
  static void SetEnv(const std::string& name, const std::string& value);
  static void Sleep(int milliseconds);

  // --- files and directories
  static std::string GetCurrentDir();
  static void SetCurrentDir(const std::string& path);
  static bool DirExists(const std::string& path);
  static bool FileExists(const std::string& path);   // any existing non-directory entry
  static bool CreateDir(const std::string& path);    // one level; true when it exists afterwards
  // Creates `path` and every missing parent (new ones with `mode`); an
  // existing directory is fine, anything else in the way throws.
  static void CreateDirectories(const std::string& path, unsigned mode = 0755);
  // Makes `path` anew as an empty directory of this process (mode 0700), for
  // work files in a directory that others may write: an entry of ours under
  // the name (an earlier run's) is removed first; a symbolic link or another
  // user's entry is left alone and refused, status 27, as is a directory
  // someone else makes under the name meanwhile. Other failures: status 11.
  static void RecreateOwnDirectory(const std::string& path);
  static std::uint64_t GetFileSize(const std::string& path);
  // Entry names without "." and "..", sorted by name.
  static std::vector<std::string> ListDir(const std::string& dir);
  // Files read whole are refused (status 11) beyond this size.
  static constexpr std::size_t kMaxCapturedFileSize = 64u << 20;
  // The whole file. With dropLineEnds every "\r" and "\n" is removed, so a
  // one-line file read this way carries no line end. Missing file: status 26;
  // no permission: 27; not a regular file (a FIFO, a device), larger than
  // kMaxCapturedFileSize, or other read failures: 11.
  static std::string CaptureFileLoader(const std::string& path, bool dropLineEnds);
  // The whole file, for settings that hold a secret: it must be a regular
  // file owned by root or by the effective user, which neither group nor
  // others may read or write. Missing file: status 26; wrong owner or mode,
  // or no permission: 27; other failures: 11.
  static std::string ReadPrivateFile(const std::string& path);
  // The whole file, for settings in a directory that others may write (the
  // log directory): it must be a regular file, not a symbolic link, owned by
  // root or by the effective user, that neither group nor others may write.
  // Missing file: status 26; a link, another's file, a writable one or no
  // permission: 27 (the detail says which); larger than
  // kMaxCapturedFileSize or other failures: 11.
  static std::string ReadOwnFile(const std::string& path);
  // Reads the regular file from `offset` on in pieces of at most `chunkSize`
  // bytes, handing each to `consume` in order; `consume` returns false to
  // stop early. Statuses as CaptureFileLoader (there is no size limit).
  static void ReadFileChunks(const std::string& path, std::size_t chunkSize,
                             const std::function<bool(std::string_view)>& consume,
                             std::uint64_t offset = 0);
  // Writes `content` to a new temporary file beside `path` (O_EXCL|O_NOFOLLOW,
  // so nothing planted under that name is written through) with exactly
  // `mode` (0600 for files that hold secrets), syncs it and renames it over
  // `path`: the file is complete or not changed at all. Without `sync`
  // readers still find the old or the new file whole, but after a crash
  // the rename may be lost: for progress files rewritten many times a run.
  static void WriteFileAtomic(const std::string& path, const std::string& content,
                              unsigned mode = 0644, bool sync = true);
  // WriteFileAtomic of a content made in pieces, for files too large to hold
  // whole: `produce` hands each piece in order to the writer it is given.
  // An exception from `produce` also leaves `path` as it was.
  using TPieceWriter = std::function<void(std::string_view)>;
  static void WriteFileAtomicInPieces(const std::string& path,
                                      const std::function<void(const TPieceWriter&)>& produce,
                                      unsigned mode = 0644, bool sync = true);
  // Opens `path` for appending by the rule of files in directories that
  // others may write (the log file's): no symbolic link is followed, and
  // only a regular file owned by root or by the effective user is taken; a
  // new one is made with `mode`, and write bits of group and others that an
  // earlier run left are taken away. 0, or the system error number: ELOOP a
  // link, ENXIO a FIFO nobody reads, EPERM another's file or not a regular one.
  static int OpenOwnFileForAppend(const std::string& path, unsigned mode,
                                  std::unique_ptr<TWritableFile>& file);
  // Appends `line` and a line feed to the file (created with `mode` when
  // missing) in one O_APPEND write, so lines of concurrent writers never mix.
  // The file is opened by OpenOwnFileForAppend's rule.
  static void AppendLine(const std::string& path, const std::string& line, unsigned mode = 0644);
  // Copies the file `from` to `to` through a temporary file beside `to` and
  // a rename, so `to` is complete or unchanged. The copy gets `mode` when
  // given, else the mode of `from`. A copy onto the file itself (the same
  // file by any name) changes nothing and returns false; true when copied.
  // Without `sync` the copy is complete for every reader but not forced to
  // the disk: for working copies that are used at once and then dropped.
  // Only a regular file is copied (a FIFO or a device is refused, status 11,
  // before a byte is read), and exactly the size it has when opened. With
  // `followLinks` false a `from` that is a symbolic link is refused too.
  static bool CopyFile(const std::string& from, const std::string& to,
                       std::optional<unsigned> mode = std::nullopt, bool sync = true,
                       bool followLinks = true);
  // Removes `path` and everything below it; symbolic links are removed, not
  // followed. A missing path is fine; "/" and "" are refused.
  static void RemoveTree(const std::string& path);
  static bool DeleteFile(const std::string& path);   // true when it no longer exists
  // Renames `from` over `to` (same file system); throws TZPKException.
  static void RenameFile(const std::string& from, const std::string& to);
  // `path` when absolute, else `base` + separator + `path` ("" gives `base`).
  static std::string RelocateRelativePath(const std::string& base, const std::string& path);

  // --- processes (no shell: `args` reach the program as they are)
  // Exit code of the program, kSpawnNotStarted or kSpawnTimedOut; `output`
  // is replaced by what the program wrote to stdout and stderr. A positive
  // time limit in seconds kills the program (and its process group) when it
  // runs longer; -1 means no limit. Trailing blanks of `program` are ignored.
  static int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                          std::string& output, int timeLimitSeconds);
  // Why the last SpawnProcess of this thread gave kSpawnNotStarted or
  // kSpawnTimedOut ("" after a run that ended by itself).
  static std::string GetLastSpawnError();
  // The captured output alone (empty when the program could not be started).
  static std::string SpawnProcess(const std::string& program,
                                  const std::vector<std::string>& args, int timeLimitSeconds);
  // The full form: working directory, environment additions, files for
  // input and output, stdout-only capture (TProcessRequest). A start that
  // fails gives kNotStarted with its reason in `error`.
  static TProcessResult RunProcess(const TProcessRequest& request);

  // --- namespace-provider modules: files "libzpknsp_*.so" of the program directory
  static std::vector<std::string> FindNSPs();
  static std::vector<std::string> FindNSPs(const std::string& dir);
  // Loads a module by its bare name from the program directory (or `dir`).
  // Refuses names with separators, files that are not regular, and files
  // that group or others may write (status 27); dlopen failures give 22.
  static std::shared_ptr<TNSPLibrary> LoadNSPLibrary(const std::string& name);
  static std::shared_ptr<TNSPLibrary> LoadNSPLibrary(const std::string& dir,
                                                     const std::string& name);
  // Every module loaded so far, in load order; a module loaded twice is
  // listed (and returned by LoadNSPLibrary) once.
  static std::vector<std::shared_ptr<TNSPLibrary>> GetLoadedNSPLibraries();
};

}  // namespace NORXZPK20
