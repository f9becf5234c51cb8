/*
 * Implements TOSSpecific by sending most file, directory, environment, clock and process calls to
 * the environment that GetOSEnv returns, and turning each nonzero errno into a TZPKException whose
 * status comes from StatusOfErrno. Reads pass through ReadAll in chunks, and OpenRegularOrThrow
 * checks type and size on the opened file before any byte is read. Whole-file writes go through a
 * TStagedFile: a temporary beside the target is created, filled, finished (optionally synced and
 * closed) and then renamed over the target, so a reader sees either the old or the new content.
 * Host name, user name, program path and priority go to the system directly. SpawnProcess turns a
 * TProcessResult into an int and keeps the last error text per thread.
 */
#include "platform/zpkos/os_specific.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/zpkos/make_directories.h"
#include "platform/zpkos/staged_file.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

const std::string TOSSpecific::kFileSeparator = "/";

namespace {

// errno values the callers tell apart map to their own status; every other value, for example
// ENOSPC, EROFS or EIO, becomes kFileError.
TZPKStatusCode StatusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return TZPKStatusCode::kFileNotFound;
    case EACCES:
    case EPERM: return TZPKStatusCode::kAccessDenied;
    case ENOMEM: return TZPKStatusCode::kOutOfMemory;
    default: return TZPKStatusCode::kFileError;
  }
}

// The message is the path, ": " and the system's text for the errno.
[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  throw TZPKException(StatusOfErrno(error), path + ": " + std::strerror(error));
}

// GetOSEnv is asked on each call and the result is not kept, so an environment installed later
// applies to every call made after it.
TOSEnv* Env() { return GetOSEnv(); }

std::unique_ptr<TReadableFile> OpenOrThrow(const std::string& path) {
  std::unique_ptr<TReadableFile> file;
  int error = Env()->OpenForRead(path, file);
  if (error != 0) ThrowErrno(error, path);
  return file;
}

// Reads an opened file to its end in chunks of `chunkSize`.
void ReadAll(TReadableFile& file, const std::string& path, std::size_t chunkSize,
             const std::function<bool(std::string_view)>& consume) {
  // The buffer has at least one byte: with chunkSize 0 a zero-byte read would return nothing and
  // end the loop as if at end of file.
  std::string buffer(std::max<std::size_t>(chunkSize, 1), '\0');
  for (;;) {
    std::size_t done = 0;
    if (int error = file.Read(buffer.data(), buffer.size(), done); error != 0) {
      // A directory or a device error: the file exists but cannot be read.
      throw TZPKException(TZPKStatusCode::kFileError, path + ": " + std::strerror(error));
    }
    // A read of zero bytes is the end of the file.
    if (done == 0) return;
    // When the consumer returns false, reading stops and the rest of the file is not read.
    if (!consume(std::string_view(buffer.data(), done))) return;
  }
}

std::string ReadWhole(TReadableFile& file, const std::string& path,
                      std::size_t limit = std::string::npos) {
  std::string text;
  ReadAll(file, path, 65536, [&](std::string_view chunk) {
    // Comparing against the room left (limit minus what is held) cannot overflow the way a sum
    // could. Example: limit 10, 8 bytes held, a chunk of 4: 4 > 2 throws. With the default npos
    // the check never fires.
    if (chunk.size() > limit - text.size()) {
      throw TZPKException(TZPKStatusCode::kFileError,
                          path + ": larger than " + std::to_string(limit) + " bytes");
    }
    text.append(chunk);
    return true;
  });
  return text;
}

// Opens a file that is read as text: only a regular file, so a FIFO or a
// device planted under the name is refused rather than read without end.
// A size limit is checked on the opened file before a byte is read.
std::unique_ptr<TReadableFile> OpenRegularOrThrow(const std::string& path,
                                                  std::size_t limit = std::string::npos) {
  std::unique_ptr<TReadableFile> file = OpenOrThrow(path);
  TFileInfo info;
  // The type and size are taken from the opened file, so a name swapped after the open cannot
  // change what is checked.
  if (int error = file->Stat(info); error != 0) ThrowErrno(error, path);
  if (info.type != TFileInfo::Type::kFile) {
    throw TZPKException(TZPKStatusCode::kFileError, path + ": not a regular file");
  }
  if (info.size > limit) {
    throw TZPKException(TZPKStatusCode::kFileError,
                        path + ": larger than " + std::to_string(limit) + " bytes");
  }
  return file;
}

// The first line of a small system file (at most 4 KiB is read), or "" when
// it cannot be read.
std::string ReadFirstLine(const std::string& path) {
  std::unique_ptr<TReadableFile> file;
  // Any failure to open or read gives "". Only one Read is made, so a short read yields just what
  // it returned; with no newline, the whole text is kept.
  if (Env()->OpenForRead(path, file) != 0) return "";
  std::string text(4096, '\0');
  std::size_t done = 0;
  if (file->Read(text.data(), text.size(), done) != 0) return "";
  text.resize(done);
  return text.substr(0, text.find('\n'));
}

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and a name with no slash gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new temporary file beside `path` (TStagedFile), or the exception.
void CreateStagedOrThrow(TStagedFile& staged, const std::string& path, unsigned mode) {
  // A failed create is reported under the temporary's name.
  if (int error = staged.Create(path, mode); error != 0) ThrowErrno(error, staged.temporaryPath());
}

void WriteOrDiscard(TStagedFile& staged, std::string_view data) {
  // A failed append removes the temporary before the throw, so no partial file stays beside the
  // target.
  if (int error = staged.Append(data); error != 0) {
    staged.Discard();
    ThrowErrno(error, staged.temporaryPath());
  }
}

// Syncs, closes and renames a finished temporary file over its final name;
// on any failure the temporary file is removed and the final name is left
// as it was.
void CommitOrThrow(TStagedFile& staged, bool sync) {
  // A failed finish is reported under the temporary's name, a failed rename under the final name.
  if (int error = staged.Finish(sync); error != 0) ThrowErrno(error, staged.temporaryPath());
  if (int error = staged.Commit(); error != 0) ThrowErrno(error, staged.path());
}

// Each thread keeps its own text, so a spawn on one thread never overwrites the error another
// thread reads.
thread_local std::string lastSpawnError;

}  // namespace

bool TOSSpecific::IsAdmin() { return Env()->IsAdmin(); }

void TOSSpecific::DisableCoreDumps() { (void)Env()->DisableCoreDumps(); }

std::string TOSSpecific::GetMachineName() {
  char name[256] = {};
  // The array is zero-filled and one byte is held back, so the name stays terminated even when it
  // is cut short. A failure or an empty name gives "localhost".
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string TOSSpecific::GetCurrentUserName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A lookup error, or no entry for the effective user, gives "".
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_name != nullptr ? found->pw_name : "";
}

std::string TOSSpecific::GetMachineType() {
  std::string raw = ReadFirstLine("/sys/class/dmi/id/product_name");
  std::string type;
  // Letters, digits, '-', '_' and '.' are kept. A space becomes '_' only after a kept character
  // and not right after another '_'; all else is dropped. Example: "Virtual Machine (x)" gives
  // "Virtual_Machine_x".
  for (char c : raw) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
      type += c;
    } else if (c == ' ' && !type.empty() && type.back() != '_') {
      type += '_';
    }
  }
  while (!type.empty() && (type.back() == '_' || type.back() == '.')) type.pop_back();
  if (type.empty() || type.find("..") != std::string::npos) return "Unknown";
  return type;
}

TCIMDateTime TOSSpecific::GetLocalTime() { return Env()->GetLocalTime(); }

std::string TOSSpecific::GetProgramPath() {
  std::string path(4096, '\0');
  // readlink does not terminate its output, so the length it returns sizes the string. One byte is
  // held back from the buffer. Zero or an error throws with errno.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) ThrowErrno(errno, "/proc/self/exe");
  path.resize(static_cast<size_t>(n));
  return path;
}

std::string TOSSpecific::GetProgramDir() { return DirectoryOf(GetProgramPath()); }

void TOSSpecific::SetLowPriority() { (void)SetBelowNormalPriority(); }

int TOSSpecific::SetBelowNormalPriority() {
  // Sets the nice value of the whole process to 10 and returns 0, or errno on failure.
  return setpriority(PRIO_PROCESS, 0, 10) == 0 ? 0 : errno;
}

std::optional<std::string> TOSSpecific::GetEnv(const std::string& name) {
  return Env()->GetVariable(name);
}

void TOSSpecific::SetEnv(const std::string& name, const std::string& value) {
  // Any refusal of SetVariable, whatever its errno, becomes kInvalidParameter (a name with '=' is
  // one such refusal).
  if (Env()->SetVariable(name, value) != 0) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "environment variable " + name);
  }
}

void TOSSpecific::Sleep(int milliseconds) { Env()->SleepMilliseconds(milliseconds); }

std::string TOSSpecific::GetCurrentDir() {
  std::string dir;
  if (int error = Env()->GetCurrentDir(dir); error != 0) ThrowErrno(error, "current directory");
  return dir;
}

void TOSSpecific::SetCurrentDir(const std::string& path) {
  if (int error = Env()->SetCurrentDir(path); error != 0) ThrowErrno(error, path);
}

bool TOSSpecific::DirExists(const std::string& path) {
  TFileInfo info;
  // The stat follows links, so a link to a directory counts as one, and a dangling link counts as
  // nothing.
  return Env()->Stat(path, true, info) == 0 && info.type == TFileInfo::Type::kDirectory;
}

bool TOSSpecific::FileExists(const std::string& path) {
  TFileInfo info;
  // Anything that exists and is not a directory counts as a file, including FIFOs and devices.
  return Env()->Stat(path, true, info) == 0 && info.type != TFileInfo::Type::kDirectory;
}

bool TOSSpecific::CreateDir(const std::string& path) {
  int error = Env()->MakeDir(path, 0755);
  if (error == 0) return true;
  // EEXIST is accepted only when what exists is a directory, following links.
  return error == EEXIST && DirExists(path);
}

void TOSSpecific::CreateDirectories(const std::string& path, unsigned mode) {
  // The empty path is refused before MakeDirectories is called. On failure, `failed` holds the
  // path that is reported.
  if (path.empty()) throw TZPKException(TZPKStatusCode::kInvalidParameter, "empty directory name");
  std::string failed;
  if (int error = MakeDirectories(Env(), path, "", mode, nullptr, failed); error != 0) {
    ThrowErrno(error, failed);
  }
}

std::uint64_t TOSSpecific::GetFileSize(const std::string& path) {
  TFileInfo info;
  if (int error = Env()->Stat(path, true, info); error != 0) ThrowErrno(error, path);
  return info.size;
}

std::vector<std::string> TOSSpecific::ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (int error = Env()->ListDir(dir, names); error != 0) ThrowErrno(error, dir);
  // Sorted, so the order never depends on the environment's own listing order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TOSSpecific::CaptureFileLoader(const std::string& path, bool dropLineEnds) {
  std::unique_ptr<TReadableFile> file = OpenRegularOrThrow(path, kMaxCapturedFileSize);
  // Still bounded while reading: the file may grow after the check.
  std::string text = ReadWhole(*file, path, kMaxCapturedFileSize);
  // Every CR and LF is removed, which joins the lines together.
  if (dropLineEnds) std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

void TOSSpecific::ReadFileChunks(const std::string& path, std::size_t chunkSize,
                                 const std::function<bool(std::string_view)>& consume,
                                 std::uint64_t offset) {
  std::unique_ptr<TReadableFile> file = OpenRegularOrThrow(path);
  // Offset 0 needs no seek. A seek past the end is allowed, and the read that follows then gives
  // nothing.
  if (offset > 0) {
    if (int error = file->Seek(offset); error != 0) ThrowErrno(error, path);
  }
  ReadAll(*file, path, chunkSize, consume);
}

// The file is opened and checked in the constructor, so a missing or non-regular file throws
// there.
TFileReader::TFileReader(const std::string& path) : path_(path), file_(OpenRegularOrThrow(path)) {}

// Returns the bytes read, with 0 at end of file; a read error throws kFileError.
std::size_t TFileReader::Read(char* buffer, std::size_t size) {
  std::size_t done = 0;
  if (int error = file_->Read(buffer, size, done); error != 0) {
    throw TZPKException(TZPKStatusCode::kFileError, path_ + ": " + std::strerror(error));
  }
  return done;
}

std::string TOSSpecific::ReadPrivateFile(const std::string& path) {
  std::unique_ptr<TReadableFile> file = OpenOrThrow(path);
  // Checked on the opened file, so the checked file is the one read.
  TFileInfo info;
  if (int error = file->Stat(info); error != 0) ThrowErrno(error, path);
  std::string refusal;
  if (info.type != TFileInfo::Type::kFile) {
    refusal = "not a regular file";
  } else if (info.owner != 0 && info.owner != geteuid()) {
    refusal = "owned by another user";
  } else if ((info.mode & 066) != 0) {
    refusal = "group or others may read or write it";
  }
  if (!refusal.empty()) throw TZPKException(TZPKStatusCode::kAccessDenied, path + ": " + refusal);
  // No size limit is applied to this read.
  return ReadWhole(*file, path);
}

void TOSSpecific::RecreateOwnDirectory(const std::string& path) {
  auto refuse = [&](const char* reason) {
    throw TZPKException(TZPKStatusCode::kAccessDenied, path + ": " + reason);
  };
  TFileInfo info;
  // The name is not followed, so a link is seen as a link and not as its target.
  int error = Env()->Stat(path, false, info);
  if (error == 0) {
    if (info.type == TFileInfo::Type::kSymlink) refuse("a symbolic link");
    if (info.owner != 0 && info.owner != geteuid()) refuse("owned by another user");
    // The whole tree goes before the directory is made again. A missing path (ENOENT) goes
    // straight to the create.
    if (int removeError = Env()->RemoveTree(path); removeError != 0) ThrowErrno(removeError, path);
  } else if (error != ENOENT) {
    ThrowErrno(error, path);
  }
  error = Env()->MakeDir(path, 0700);
  // Mode 0700 leaves the new directory to its owner. EEXIST here means something appeared at the
  // name between the removal and the create.
  if (error == EEXIST) refuse("made by someone else meanwhile");
  if (error != 0) ThrowErrno(error, path);
}

std::string TOSSpecific::ReadOwnFile(const std::string& path) {
  // The name is looked at without following a link, and the opened file
  // must be that same file: a link swapped in between is caught too.
  TFileInfo named;
  if (int error = Env()->Stat(path, false, named); error != 0) ThrowErrno(error, path);
  auto refuse = [&](const char* reason) {
    throw TZPKException(TZPKStatusCode::kAccessDenied, path + ": " + reason);
  };
  if (named.type == TFileInfo::Type::kSymlink) refuse("a symbolic link");
  std::unique_ptr<TReadableFile> file = OpenOrThrow(path);
  TFileInfo info;
  if (int error = file->Stat(info); error != 0) ThrowErrno(error, path);
  if (!info.IsSameFile(named)) refuse("replaced while it was opened");
  if (info.type != TFileInfo::Type::kFile) refuse("not a regular file");
  if (info.owner != 0 && info.owner != geteuid()) refuse("owned by another user");
  // Only write bits for group or others (022) are refused, unlike ReadPrivateFile: 0644 is read,
  // 0664 is refused.
  if ((info.mode & 022) != 0) refuse("group or others may write it");
  return ReadWhole(*file, path, kMaxCapturedFileSize);
}

void TOSSpecific::WriteFileAtomic(const std::string& path, const std::string& content,
                                  unsigned mode, bool sync) {
  // The whole content is handed over as one piece.
  WriteFileAtomicInPieces(path, [&](const TPieceWriter& write) { write(content); }, mode, sync);
}

void TOSSpecific::WriteFileAtomicInPieces(const std::string& path,
                                          const std::function<void(const TPieceWriter&)>& produce,
                                          unsigned mode, bool sync) {
  TStagedFile staged(Env());  // removed when `produce` throws
  // The temporary exists before `produce` runs. The commit comes only after every piece was
  // appended, so a throw from `produce` never reaches the target.
  CreateStagedOrThrow(staged, path, mode);
  produce([&](std::string_view piece) { WriteOrDiscard(staged, piece); });
  CommitOrThrow(staged, sync);
}

int TOSSpecific::OpenOwnFileForAppend(const std::string& path, unsigned mode,
                                      std::unique_ptr<TWritableFile>& file) {
  TWriteOptions options;
  options.append = true;
  // noFollow keeps the append from going through a link at the name.
  options.noFollow = true;
  options.mode = mode;
  std::unique_ptr<TWritableFile> opened;
  if (int error = Env()->OpenForWrite(path, options, opened); error != 0) return error;
  // Checked on the opened file, so the checked file is the one written.
  TFileInfo info;
  if (int error = opened->Stat(info); error != 0) return error;
  if (info.type != TFileInfo::Type::kFile || (info.owner != 0 && info.owner != geteuid())) {
    // A refusal is returned as EPERM and not thrown. `file` is set only on success, so on any
    // error the caller's pointer is left as it was.
    return EPERM;
  }
  // Write bits for group and others are taken off the opened file; a failure to do so is ignored.
  if ((info.mode & 022) != 0) (void)opened->SetMode(info.mode & ~022u);
  file = std::move(opened);
  return 0;
}

void TOSSpecific::AppendLine(const std::string& path, const std::string& line, unsigned mode) {
  std::unique_ptr<TWritableFile> file;
  if (int error = OpenOwnFileForAppend(path, mode, file); error != 0) ThrowErrno(error, path);
  // The line and its newline go in one Append call, which keeps concurrent lines whole. A close
  // error is reported only when the append itself succeeded.
  int error = file->Append(line + "\n");
  int closeError = file->Close();
  if (error == 0) error = closeError;
  if (error != 0) ThrowErrno(error, path);
}

bool TOSSpecific::CopyFile(const std::string& from, const std::string& to,
                           std::optional<unsigned> mode, bool sync, bool followLinks) {
  std::unique_ptr<TReadableFile> source = OpenOrThrow(from);
  TFileInfo sourceInfo;
  if (int error = source->Stat(sourceInfo); error != 0) ThrowErrno(error, from);
  // A directory is reported as EISDIR, which StatusOfErrno maps to kFileError.
  if (sourceInfo.type == TFileInfo::Type::kDirectory) ThrowErrno(EISDIR, from);
  if (sourceInfo.type != TFileInfo::Type::kFile) {
    throw TZPKException(TZPKStatusCode::kFileError, from + ": not a regular file");
  }
  if (!followLinks) {
    // The name itself must be the file that was opened, not a link to it.
    TFileInfo nameInfo;
    // The unfollowed stat of the name must be a regular file and the same file as the one opened.
    // A link, or a name replaced after the open, is refused.
    if (Env()->Stat(from, false, nameInfo) != 0 || nameInfo.type == TFileInfo::Type::kSymlink ||
        !nameInfo.IsSameFile(sourceInfo)) {
      throw TZPKException(TZPKStatusCode::kFileError, from + ": a symbolic link, not copied");
    }
  }
  TFileInfo targetInfo;
  // Following links, a target that is the source itself gives false before any temporary exists,
  // so neither its content nor its mode changes.
  if (Env()->Stat(to, true, targetInfo) == 0 && targetInfo.IsSameFile(sourceInfo)) return false;

  TStagedFile staged(Env());  // removed again unless committed
  CreateStagedOrThrow(staged, to, mode.value_or(sourceInfo.mode));
  // The size taken when it was opened: a file that grows meanwhile cannot
  // make the copy endless, one that shrinks is no complete copy.
  std::uint64_t left = sourceInfo.size;
  ReadAll(*source, from, 65536, [&](std::string_view chunk) {
    // At most `left` bytes are taken, and the read stops once it reaches zero. Example: 200000
    // bytes read as 3 x 65536 and then 3392. A source that was empty when opened gives an empty
    // copy even if it grows.
    const std::uint64_t take = std::min<std::uint64_t>(chunk.size(), left);
    WriteOrDiscard(staged, chunk.substr(0, static_cast<size_t>(take)));
    left -= take;
    return left > 0;
  });
  // Bytes still owed mean the source ended short of the size it had when opened; the staged copy
  // is dropped and the target is kept.
  if (left > 0) {
    throw TZPKException(TZPKStatusCode::kFileError, from + ": changed while it was copied");
  }
  CommitOrThrow(staged, sync);
  return true;
}

void TOSSpecific::RemoveTree(const std::string& path) {
  // Whether "/" or a missing tree is refused depends on the environment's RemoveTree; the tests
  // expect "/" to be refused and a missing tree to be accepted.
  if (int error = Env()->RemoveTree(path); error != 0) ThrowErrno(error, path);
}

bool TOSSpecific::DeleteFile(const std::string& path) {
  int error = Env()->Unlink(path);
  // A missing file counts as deleted; any other error gives false.
  return error == 0 || error == ENOENT;
}

void TOSSpecific::RenameFile(const std::string& from, const std::string& to) {
  // A failure is reported under the source name.
  if (int error = Env()->Rename(from, to); error != 0) ThrowErrno(error, from);
}

std::string TOSSpecific::RelocateRelativePath(const std::string& base, const std::string& path) {
  // An absolute path is returned unchanged, an empty path gives `base`, and an empty base gives
  // `path`. A separator is added only when base lacks one: "/pack/" or "/pack" with "a" both give
  // "/pack/a". Nothing is normalised.
  if (!path.empty() && path[0] == '/') return path;
  if (path.empty()) return base;
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + kFileSeparator + path;
}

TProcessResult TOSSpecific::RunProcess(const TProcessRequest& request) {
  return Env()->RunProcess(request);
}

int TOSSpecific::SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                              std::string& output, int timeLimitSeconds) {
  TProcessRequest request;
  request.program = program;
  request.args = args;
  request.timeLimitSeconds = timeLimitSeconds;
  TProcessResult result = RunProcess(request);
  output = std::move(result.output);
  // Each call overwrites this thread's last error text, so it always describes the latest spawn.
  lastSpawnError = result.error;
  // Not started and wait failed both give kSpawnNotStarted. A timeout gives kSpawnTimedOut with
  // this function's own text. Every other outcome returns the exit code.
  switch (result.outcome) {
    case TProcessResult::Outcome::kNotStarted:
    case TProcessResult::Outcome::kWaitFailed: return kSpawnNotStarted;
    case TProcessResult::Outcome::kTimedOut:
      lastSpawnError = "ended after the time limit of " + std::to_string(timeLimitSeconds) + " s";
      return kSpawnTimedOut;
    default: return result.exitCode;
  }
}

// Returns a copy of the calling thread's text from its last SpawnProcess.
std::string TOSSpecific::GetLastSpawnError() { return lastSpawnError; }

std::string TOSSpecific::SpawnProcess(const std::string& program,
                                      const std::vector<std::string>& args,
                                      int timeLimitSeconds) {
  std::string output;
  // The status is dropped here; after a failure only GetLastSpawnError tells what went wrong.
  SpawnProcess(program, args, output, timeLimitSeconds);
  return output;
}

}  // namespace NORXZPK20
