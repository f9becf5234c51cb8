/*
 * Wraps POSIX calls for the core library: machine and process facts, environment, priority,
 * sleeping, and file and directory work. Failing system calls become a TZPKException through
 * ThrowErrno, whose status comes from StatusOfErrno and whose message joins the path with strerror
 * text. ReadAndClose is the one reader behind both CaptureFileLoader and ReadPrivateFile. Writes
 * that must not leave a half-written file go through WriteFileAtomic, which CopyFile also uses.
 * RemoveTree depends on ListDir.
 */
#include "platform/zpkcore/os_specific.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/zpkcore/zpk_exception.h"

namespace NORXZPK20 {

const std::string TOSSpecific::kFileSeparator = "/";

namespace {

// Maps errno to a status. Missing or non-directory path components count as not found, and
// permission errors as access denied. Any errno not listed falls through to kFileError.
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

// Callers must capture errno before any other call such as close(), since that could overwrite it.
// This is why several callers save it in a local first.
[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  throw TZPKException(StatusOfErrno(error), path + ": " + std::strerror(error));
}

// Reads an opened file to its end and closes it.
std::string ReadAndClose(int fd, const std::string& path) {
  // Reads in 64 KiB chunks until read() returns 0, retrying on EINTR. The descriptor is closed on
  // every exit path, so the caller gives up ownership of fd.
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      // A directory or a device error: the file exists but cannot be read.
      throw TZPKException(TZPKStatusCode::kFileError, path + ": " + std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

}  // namespace

// Checks the effective uid, so a setuid-root program counts as admin.
bool TOSSpecific::IsAdmin() { return geteuid() == 0; }

std::string TOSSpecific::GetMachineName() {
  char name[256] = {};
  // Passing one less than the buffer size keeps the final byte of the zero-filled buffer as a
  // terminator, even if gethostname truncates.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// Reduces the first line of the DMI product name to letters, digits, '-', '_' and '.'. Each run of
// spaces becomes one '_', and leading spaces are dropped. For example, "Server 9 (A)" becomes
// "Server_9_A".
std::string TOSSpecific::GetMachineType() {
  std::string raw = ReadSmallFile("/sys/class/dmi/id/product_name");
  std::string type;
  for (char c : raw) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
      type += c;
    } else if (c == ' ' && !type.empty() && type.back() != '_') {
      type += '_';
    }
  }
  while (!type.empty() && (type.back() == '_' || type.back() == '.')) type.pop_back();
  // A name that is empty after trimming trailing '_' or '.', or that contains "..", is reported as
  // "Unknown".
  if (type.empty() || type.find("..") != std::string::npos) return "Unknown";
  return type;
}

TCIMDateTime TOSSpecific::GetLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm fields are converted to calendar form (year since 1900, month from 0). Nanoseconds become
  // microseconds, and tm_gmtoff seconds become minutes east of UTC, so +3600 gives 60.
  return TCIMDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000),
                      static_cast<int>(local.tm_gmtoff / 60));
}

std::string TOSSpecific::GetProgramPath() {
  std::string path(4096, '\0');
  // readlink does not add a terminator. The buffer is cut to the returned length n, and a result
  // of 0 or less throws.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) ThrowErrno(errno, "/proc/self/exe");
  path.resize(static_cast<size_t>(n));
  return path;
}

std::string TOSSpecific::GetProgramDir() {
  std::string path = GetProgramPath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The directory is everything before the last '/'. For "/prog" it is "/", and for a path with no
  // slash it is ".".
  return slash == 0 ? "/" : path.substr(0, slash);
}

void TOSSpecific::SetLowPriority() { (void)SetBelowNormalPriority(); }

int TOSSpecific::SetBelowNormalPriority() {
  // Sets niceness 10 for the calling process. It returns 0 on success or the errno value, and
  // SetLowPriority discards that result.
  return setpriority(PRIO_PROCESS, 0, 10) == 0 ? 0 : errno;
}

std::optional<std::string> TOSSpecific::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void TOSSpecific::SetEnv(const std::string& name, const std::string& value) {
  // The last argument, 1, overwrites any existing value. A failure such as an empty name or one
  // containing '=' is reported as an invalid parameter.
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "environment variable " + name);
  }
}

void TOSSpecific::Sleep(int milliseconds) {
  // Zero or negative durations return at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string TOSSpecific::GetCurrentDir() {
  std::string dir(4096, '\0');
  if (getcwd(dir.data(), dir.size()) == nullptr) ThrowErrno(errno, "current directory");
  // getcwd writes a terminated string into the 4096-byte buffer, and strlen cuts the string back
  // to that length.
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

void TOSSpecific::SetCurrentDir(const std::string& path) {
  if (chdir(path.c_str()) != 0) ThrowErrno(errno, path);
}

bool TOSSpecific::DirExists(const std::string& path) {
  struct stat st {};
  // Uses stat, so a symlink counts as the type of its target. FileExists below is true for
  // anything that exists and is not a directory, including devices and FIFOs.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TOSSpecific::FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TOSSpecific::CreateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  // Returns true when the directory was created or already existed as a directory. It returns
  // false when the path is a non-directory or mkdir failed for another reason.
  return errno == EEXIST && DirExists(path);
}

std::uint64_t TOSSpecific::GetFileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) ThrowErrno(errno, path);
  return static_cast<std::uint64_t>(st.st_size);
}

// Returns entry names without "." and "..", sorted bytewise so the order does not depend on the
// filesystem.
std::vector<std::string> TOSSpecific::ListDir(const std::string& dir) {
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) ThrowErrno(errno, dir);
  std::vector<std::string> names;
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

std::string TOSSpecific::CaptureFileLoader(const std::string& path, bool dropLineEnds) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, path);
  std::string text = ReadAndClose(fd, path);
  // Removes every CR and LF, so the lines are joined with nothing between them.
  if (dropLineEnds) std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

std::string TOSSpecific::ReadPrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
  if (fd < 0) ThrowErrno(errno, path);
  // Checked on the opened file, so the checked file is the one read.
  struct stat info {};
  std::string refusal;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    ThrowErrno(error, path);
  }
  // The file is refused unless it is a regular file owned by root or by the effective user, with
  // no group or other read or write bits. Mode 0600 passes, and 0640 is refused.
  if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (info.st_uid != 0 && info.st_uid != geteuid()) {
    refusal = "owned by another user";
  } else if ((info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
    refusal = "group or others may read or write it";
  }
  if (!refusal.empty()) {
    close(fd);
    throw TZPKException(TZPKStatusCode::kAccessDenied, path + ": " + refusal);
  }
  return ReadAndClose(fd, path);
}

void TOSSpecific::WriteFileAtomic(const std::string& path, const std::string& content) {
  // The temporary name sits beside the target, so rename stays within one filesystem and replaces
  // the target in one step. The pid suffix keeps concurrent processes from sharing a temporary.
  std::string temp = path + ".tmp." + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno(errno, temp);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    // EINTR is retried. A write of 0 bytes or another error removes the temporary and throws.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      close(fd);
      unlink(temp.c_str());
      ThrowErrno(error, temp);
    }
    done += static_cast<size_t>(n);
  }
  // fsync runs before rename so the new name never points at content not yet on disk.
  if (fsync(fd) != 0 || close(fd) != 0) {
    int error = errno;
    unlink(temp.c_str());
    ThrowErrno(error, temp);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    ThrowErrno(error, path);
  }
}

// Stand-ins until the OS layer's own file primitives are merged.
void TOSSpecific::CreateDirectories(const std::string& path, unsigned mode) {
  // Visits each prefix ending before a '/' and then the whole path. "/a/b" checks "/a" and then
  // "/a/b". i starts at 1, so the leading "/" is never created.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    struct stat st {};
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) ThrowErrno(ENOTDIR, part);
      continue;
    }
    // EEXIST is tolerated because another process may create the same directory between the stat
    // and the mkdir.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) ThrowErrno(errno, part);
  }
}

void TOSSpecific::AppendLine(const std::string& path, const std::string& line, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) ThrowErrno(errno, path);
  std::string data = line + "\n";
  // One write of the line with O_APPEND. A short write is reported as EIO, and a failed one with
  // its own errno, saved before close.
  ssize_t n = write(fd, data.data(), data.size());
  int error = errno;
  close(fd);
  if (n != static_cast<ssize_t>(data.size())) ThrowErrno(n < 0 ? error : EIO, path);
}

bool TOSSpecific::CopyFile(const std::string& from, const std::string& to,
                           std::optional<unsigned> mode) {
  struct stat a {}, b {};
  if (stat(from.c_str(), &a) != 0) ThrowErrno(errno, from);
  // Copying a file onto itself, meaning the same device and inode, returns false without touching
  // it.
  if (stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return false;
  std::string content = CaptureFileLoader(from, false);
  WriteFileAtomic(to, content);
  // Uses the given mode, or else the source's permission bits. The new file is created as 0644
  // first.
  if (chmod(to.c_str(), mode.value_or(a.st_mode & 07777)) != 0) ThrowErrno(errno, to);
  return true;
}

void TOSSpecific::RemoveTree(const std::string& path) {
  // Empty and "/" paths are refused.
  if (path.empty() || path == "/") throw TZPKException(TZPKStatusCode(27), "refused: " + path);
  struct stat st {};
  // lstat means symlinks are unlinked rather than followed, and a path that does not exist returns
  // quietly.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    if (rmdir(path.c_str()) != 0) ThrowErrno(errno, path);
  } else if (unlink(path.c_str()) != 0) {
    ThrowErrno(errno, path);
  }
}

bool TOSSpecific::DeleteFile(const std::string& path) {
  // Returns true when the file is gone, whether this call removed it or it was already absent.
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

void TOSSpecific::RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno, from);
}

// Absolute paths come back unchanged, and an empty side yields the other. Otherwise one separator
// joins them: ("/opt", "x") and ("/opt/", "x") both give "/opt/x".
std::string TOSSpecific::RelocateRelativePath(const std::string& base, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  if (path.empty()) return base;
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + kFileSeparator + path;
}

}  // namespace NORXZPK20
