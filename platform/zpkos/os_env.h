#pragma once
// The operating system behind TOSSpecific: one object that every file,
// process, clock and environment-variable service of the core library goes
// through. The POSIX implementation is the default; tests install an
// in-memory file system, a scripted process runner or a fault injector
// (memory_os_env.h, scripted_process_env.h, fault_injection_env.h) with
// TScopedOSEnv, so failure paths are testable without real failures.
//
// Operations report a system error number (0 on success) rather than
// throwing; TOSSpecific turns them into TZPKException.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/zpkos/cim_datetime.h"

namespace NORXZPK20 {

// What a started program is given and how long it may run.
struct TProcessRequest {
  // A path, or a name without "/": looked up first in `workingDir` (when
  // given), then in the PATH directories.
  std::string program;
  std::vector<std::string> args;       // passed literally, no shell involved
  int timeLimitSeconds = -1;           // <= 0: no limit
  std::string workingDir;              // empty: the current directory
  std::vector<std::pair<std::string, std::string>> environment;  // added or replaced
  std::string outputFile;              // non-empty: the output goes to this file
                                       // (created or truncated) instead of `output`
  std::string inputFile;               // non-empty: stdin reads this file (else /dev/null)
  bool stdoutOnly = false;             // true: only stdout is captured; stderr is discarded
};

struct TProcessResult {
  // kWaitFailed: the program started but its end could not be observed.
  enum class Outcome { kExited, kSignaled, kTimedOut, kNotStarted, kWaitFailed };
  // What is kept of a program that writes more than any caller reads: the
  // first kKeptHead bytes (for parsers that read from the top) and the last
  // kKeptTail bytes (where a program ends with its verdict).
  static constexpr std::size_t kKeptHead = 1u << 20;
  static constexpr std::size_t kKeptTail = 1u << 20;
  Outcome outcome = Outcome::kNotStarted;
  int exitCode = -1;     // 0..255 when exited, 128 + signal when signalled
  // stdout (and stderr unless stdoutOnly), as the program wrote them: all of
  // it, or its first kKeptHead bytes when the program wrote more.
  std::string output;
  std::string outputTail;          // when more came: its last (up to kKeptTail) bytes
  std::uint64_t droppedBytes = 0;  // written between `output` and `outputTail`, not kept
  std::string error;     // why it could not be started or waited for, for the log
  // The run was asked to end while the program ran (termination.h): the
  // signal went to the program's process group.
  bool interrupted = false;
};

// What Stat reports of one directory entry.
struct TFileInfo {
  enum class Type { kFile, kDirectory, kSymlink, kOther };
  Type type = Type::kOther;
  std::uint64_t size = 0;
  unsigned mode = 0;          // permission bits (07777)
  unsigned owner = 0;         // user id
  std::uint64_t device = 0;   // device and inode together name the file:
  std::uint64_t inode = 0;    // equal pairs are the same file
  std::int64_t modifiedSeconds = 0;  // last change of the content, seconds since 1970
  bool IsSameFile(const TFileInfo& other) const {
    return device == other.device && inode == other.inode;
  }
};

class TReadableFile {
 public:
  virtual ~TReadableFile() = default;
  // Reads up to `size` bytes; `done` 0 at the end of the file.
  virtual int Read(char* buffer, std::size_t size, std::size_t& done) = 0;
  // Moves the read position to `offset` from the start (past the end: reads give 0 bytes).
  virtual int Seek(std::uint64_t offset) = 0;
  // Of the opened file itself (not of the name it was opened by).
  virtual int Stat(TFileInfo& info) = 0;
};

class TWritableFile {
 public:
  virtual ~TWritableFile() = default;  // closes when Close was not called
  // Writes all of `data` (an O_APPEND file: in one write call).
  virtual int Append(std::string_view data) = 0;
  virtual int SetMode(unsigned mode) = 0;  // exact permission bits, umask aside
  // Of the opened file itself (not of the name it was opened by).
  virtual int Stat(TFileInfo& info) = 0;
  virtual int Sync() = 0;
  // Releases the file whatever the result; an error means data may be lost.
  virtual int Close() = 0;
};

struct TWriteOptions {
  bool exclusive = false;   // fail with EEXIST when the name exists (O_EXCL)
  bool noFollow = false;    // fail with ELOOP when the name is a symbolic link
  bool append = false;      // every write goes to the end (O_APPEND); else truncate
  unsigned mode = 0644;     // for a new file, reduced by the umask
};

class TOSEnv {
 public:
  virtual ~TOSEnv() = default;

  // The process-wide POSIX implementation; never destroyed.
  static TOSEnv* Posix();

  // --- files and directories
  virtual int Stat(const std::string& path, bool followLinks, TFileInfo& info) = 0;
  virtual int OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) = 0;
  virtual int OpenForWrite(const std::string& path, const TWriteOptions& options,
                           std::unique_ptr<TWritableFile>& file) = 0;
  virtual int MakeDir(const std::string& path, unsigned mode) = 0;  // one level
  virtual int RemoveDir(const std::string& path) = 0;               // empty directory
  virtual int Unlink(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Entry names without "." and "..", in no particular order.
  virtual int ListDir(const std::string& dir, std::vector<std::string>& names) = 0;
  // Removes `path` and, for a directory, everything below it. Symbolic links
  // are removed, never followed. A missing path is not an error.
  virtual int RemoveTree(const std::string& path) = 0;
  virtual int GetCurrentDir(std::string& dir) = 0;
  virtual int SetCurrentDir(const std::string& dir) = 0;

  // --- processes
  virtual TProcessResult RunProcess(const TProcessRequest& request) = 0;

  // --- process identity, environment variables and time
  virtual bool IsAdmin() = 0;
  // From now on the process leaves no core file and cannot be traced by
  // unprivileged processes (it holds a password): 0 or the system error number.
  virtual int DisableCoreDumps() = 0;
  virtual std::optional<std::string> GetVariable(const std::string& name) = 0;
  virtual int SetVariable(const std::string& name, const std::string& value) = 0;
  virtual TCIMDateTime GetLocalTime() = 0;
  virtual void SleepMilliseconds(int milliseconds) = 0;
};

// Forwards every operation to a target; fakes derive from it and override
// only what they change (the other operations stay real).
class TOSEnvWrapper : public TOSEnv {
 public:
  explicit TOSEnvWrapper(TOSEnv* target) : target_(target) {}
  TOSEnv* target() const { return target_; }

  int Stat(const std::string& path, bool followLinks, TFileInfo& info) override {
    return target_->Stat(path, followLinks, info);
  }
  int OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) override {
    return target_->OpenForRead(path, file);
  }
  int OpenForWrite(const std::string& path, const TWriteOptions& options,
                   std::unique_ptr<TWritableFile>& file) override {
    return target_->OpenForWrite(path, options, file);
  }
  int MakeDir(const std::string& path, unsigned mode) override {
    return target_->MakeDir(path, mode);
  }
  int RemoveDir(const std::string& path) override { return target_->RemoveDir(path); }
  int Unlink(const std::string& path) override { return target_->Unlink(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  int ListDir(const std::string& dir, std::vector<std::string>& names) override {
    return target_->ListDir(dir, names);
  }
  int RemoveTree(const std::string& path) override { return target_->RemoveTree(path); }
  int GetCurrentDir(std::string& dir) override { return target_->GetCurrentDir(dir); }
  int SetCurrentDir(const std::string& dir) override { return target_->SetCurrentDir(dir); }
  TProcessResult RunProcess(const TProcessRequest& request) override {
    return target_->RunProcess(request);
  }
  bool IsAdmin() override { return target_->IsAdmin(); }
  int DisableCoreDumps() override { return target_->DisableCoreDumps(); }
  std::optional<std::string> GetVariable(const std::string& name) override {
    return target_->GetVariable(name);
  }
  int SetVariable(const std::string& name, const std::string& value) override {
    return target_->SetVariable(name, value);
  }
  TCIMDateTime GetLocalTime() override { return target_->GetLocalTime(); }
  void SleepMilliseconds(int milliseconds) override { target_->SleepMilliseconds(milliseconds); }

 private:
  TOSEnv* target_;
};

// The object TOSSpecific forwards to (the POSIX one unless a test set another).
TOSEnv* GetOSEnv();

// The effective user id of this process: the owner its new files get.
unsigned GetEffectiveUserId();

// Installs `env` for its lifetime and puts the previous one back after.
// Meant for tests; install before starting threads that use TOSSpecific.
class TScopedOSEnv {
 public:
  explicit TScopedOSEnv(TOSEnv* env);
  ~TScopedOSEnv();
  TScopedOSEnv(const TScopedOSEnv&) = delete;
  TScopedOSEnv& operator=(const TScopedOSEnv&) = delete;

 private:
  TOSEnv* previous_;
};

// Where `program` would be started from, as an absolute path: a name with
// "/" taken from the current directory of this process; a bare
// name first in `workingDir` (when not empty), then in each directory of
// `searchPath` (":"-separated); only regular files with an execute bit
// count. Empty when nothing is found.
std::string FindProgram(TOSEnv* env, const std::string& program, const std::string& workingDir,
                        const std::string& searchPath);

}  // namespace NORXZPK20
