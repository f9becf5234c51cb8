// The POSIX implementation of TOSEnv, and the process-wide choice of the
// object that TOSSpecific forwards to.

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/posix_process.h"

namespace NORXZPK20 {

namespace {

// Kinds other than regular file, directory and symlink, such as a FIFO or a device, leave
// info.type at TFileInfo's default.
TFileInfo InfoOf(const struct stat& st) {
  TFileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.type = TFileInfo::Type::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = TFileInfo::Type::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    info.type = TFileInfo::Type::kSymlink;
  }
  info.size = static_cast<std::uint64_t>(st.st_size);
  // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits
  // of st_mode.
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.modifiedSeconds = static_cast<std::int64_t>(st.st_mtime);
  return info;
}

// Owns fd_ and closes it on destruction.
class TPosixReadableFile : public TReadableFile {
 public:
  explicit TPosixReadableFile(int fd) : fd_(fd) {}
  ~TPosixReadableFile() override { close(fd_); }
  // One read per call, retried only on EINTR; done may be short, and 0 means end of file, so
  // callers such as TPositionedReader::Read loop until they have enough.
  int Read(char* buffer, std::size_t size, std::size_t& done) override {
    for (;;) {
      ssize_t n = read(fd_, buffer, size);
      if (n >= 0) {
        done = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }
  // Seeking past the end succeeds, and later reads return 0 bytes, as the reader test's row for
  // kEnd +5 expects.
  int Seek(std::uint64_t offset) override {
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }
  int Stat(TFileInfo& info) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    info = InfoOf(st);
    return 0;
  }

 private:
  int fd_;
};

class TPosixWritableFile : public TWritableFile {
 public:
  TPosixWritableFile(int fd, bool append) : fd_(fd), append_(append) {}
  ~TPosixWritableFile() override {
    if (fd_ >= 0) close(fd_);
  }
  int Append(std::string_view data) override {
    if (append_) {  // one call, so concurrent writers never interleave inside it
      ssize_t n;
      do {
        n = write(fd_, data.data(), data.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) return errno;
      // A short single write is reported as ENOSPC rather than continued, because a second write
      // could land after another writer's data.
      return static_cast<std::size_t>(n) == data.size() ? 0 : ENOSPC;
    }
    // Without append, a partial write is continued from where it stopped; a write that returns 0
    // counts as out of space, so the loop cannot spin.
    while (!data.empty()) {
      ssize_t n = write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ENOSPC;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }
  int SetMode(unsigned mode) override { return fchmod(fd_, mode) == 0 ? 0 : errno; }
  int Stat(TFileInfo& info) override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    info = InfoOf(st);
    return 0;
  }
  int Sync() override { return fsync(fd_) == 0 ? 0 : errno; }
  // fd_ is cleared before closing, so a second Close returns EBADF and the destructor does not
  // close the descriptor again.
  int Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) return EBADF;
    return close(fd) == 0 ? 0 : errno;  // the descriptor is released even on error
  }

 private:
  int fd_;
  bool append_;
};

// Removes `name` below the directory `dirFd` without following links: each
// directory is opened with O_NOFOLLOW and its entries removed relative to
// that descriptor, so a link swapped in on the way leads nowhere else.
int RemoveTreeAt(int dirFd, const std::string& name) {
  struct stat st {};
  // A name that is already gone counts as removed, so removal that runs at the same time elsewhere
  // is not an error.
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISDIR(st.st_mode)) {
    return unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  }
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) {  // replaced by a file or link meanwhile
      return unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    return errno;
  }
  std::vector<std::string> entries;
  // Listing goes through a duplicate because closedir closes the descriptor it wraps, and fd must
  // stay open for the removals made relative to it.
  int listFd = dup(fd);
  DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (dir == nullptr) {
    int error = errno;
    if (listFd >= 0) close(listFd);
    close(fd);
    return error;
  }
  // All names are collected before anything is removed, so the directory does not change while
  // readdir walks it.
  while (dirent* entry = readdir(dir)) {
    std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") entries.push_back(std::move(entryName));
  }
  closedir(dir);
  int firstError = 0;
  // Every entry is attempted even after a failure; only the first error is returned, and the
  // directory itself is kept when any entry failed.
  for (const std::string& entry : entries) {
    int error = RemoveTreeAt(fd, entry);
    if (firstError == 0) firstError = error;
  }
  close(fd);
  if (firstError != 0) return firstError;
  return unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

class TPosixOSEnv : public TOSEnv {
 public:
  int Stat(const std::string& path, bool followLinks, TFileInfo& info) override {
    struct stat st {};
    int rc = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    if (rc != 0) return errno;
    info = InfoOf(st);
    return 0;
  }

  int OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) override {
    // Non-blocking open, so a FIFO planted under the name cannot hang us.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    // Blocking mode is restored after the open, so later reads wait for data as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = std::make_unique<TPosixReadableFile>(fd);
    return 0;
  }

  int OpenForWrite(const std::string& path, const TWriteOptions& options,
                   std::unique_ptr<TWritableFile>& file) override {
    // Non-blocking open: a FIFO planted under the name fails (ENXIO) rather
    // than hanging until someone reads it.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    // Append and truncate exclude each other: an appended file keeps its content, and any other is
    // emptied.
    flags |= options.append ? O_APPEND : O_TRUNC;
    if (options.exclusive) flags |= O_EXCL;
    if (options.noFollow) flags |= O_NOFOLLOW;
    // options.mode applies only when the open creates the file; an existing file keeps its mode.
    int fd = open(path.c_str(), flags, options.mode);
    if (fd < 0) return errno;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = std::make_unique<TPosixWritableFile>(fd, options.append);
    return 0;
  }

  int MakeDir(const std::string& path, unsigned mode) override {
    return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
  }
  int RemoveDir(const std::string& path) override {
    return rmdir(path.c_str()) == 0 ? 0 : errno;
  }
  int Unlink(const std::string& path) override {
    return unlink(path.c_str()) == 0 ? 0 : errno;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int ListDir(const std::string& dir, std::vector<std::string>& names) override {
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) return errno;
    // The names are cleared only after opendir succeeds, so a failed listing leaves the caller's
    // vector untouched.
    names.clear();
    while (dirent* entry = readdir(handle)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(handle);
    return 0;
  }

  int RemoveTree(const std::string& path) override {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();  // "link/" would follow
    // An empty path, or one made only of slashes, is refused: "///" trims to "/" and so returns
    // EINVAL.
    if (name.empty() || name == "/") return EINVAL;
    return RemoveTreeAt(AT_FDCWD, name);
  }

  int GetCurrentDir(std::string& dir) override {
    // A working directory longer than the 4096-byte buffer makes getcwd fail, and its errno
    // (ERANGE) is returned as is.
    std::string buffer(4096, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return errno;
    // getcwd writes a NUL-terminated string, so the buffer is cut back to the path's real length.
    buffer.resize(std::strlen(buffer.c_str()));
    dir = std::move(buffer);
    return 0;
  }
  int SetCurrentDir(const std::string& dir) override {
    return chdir(dir.c_str()) == 0 ? 0 : errno;
  }

  TProcessResult RunProcess(const TProcessRequest& request) override {
    return PosixRunProcess(this, request);
  }

  bool IsAdmin() override { return geteuid() == 0; }
  int DisableCoreDumps() override {
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) return errno;
    // The core size limit and the dumpable flag are both cleared; if the first fails, the second
    // is not tried.
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : errno;
  }
  std::optional<std::string> GetVariable(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  int SetVariable(const std::string& name, const std::string& value) override {
    return setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
  }

  TCIMDateTime GetLocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; microseconds are tv_nsec /
    // 1000, and the UTC offset in minutes is tm_gmtoff (seconds east) / 60, so 3600 gives 60.
    return TCIMDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000),
                        static_cast<int>(local.tm_gmtoff / 60));
  }
  void SleepMilliseconds(int milliseconds) override {
    // Zero or a negative count returns at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

std::atomic<TOSEnv*>& CurrentEnv() {
  // A function-local static is built on first use with the POSIX env, whatever the order of static
  // initialisation.
  static std::atomic<TOSEnv*> current{TOSEnv::Posix()};
  return current;
}

}  // namespace

TOSEnv* TOSEnv::Posix() {
  // Allocated once and never deleted, so the pointer stays valid until the process exits.
  static TOSEnv* posix = new TPosixOSEnv();
  return posix;
}

TOSEnv* GetOSEnv() { return CurrentEnv().load(std::memory_order_acquire); }

unsigned GetEffectiveUserId() { return geteuid(); }

// exchange installs env and returns the previous one in one atomic step; the destructor stores it
// back, so nested scopes must end in reverse order or the wrong env is restored.
TScopedOSEnv::TScopedOSEnv(TOSEnv* env)
    : previous_(CurrentEnv().exchange(env, std::memory_order_acq_rel)) {}

TScopedOSEnv::~TScopedOSEnv() { CurrentEnv().store(previous_, std::memory_order_release); }

// A name containing a slash is used as given, made absolute. Otherwise workingDir is tried first,
// then each PATH entry in order, and the first regular file with any execute bit wins; an empty
// result means not found.
std::string FindProgram(TOSEnv* env, const std::string& program, const std::string& workingDir,
                        const std::string& searchPath) {
  if (program.empty()) return {};
  // Absolute, because the child changes into its working directory before
  // the program is started.
  auto absolute = [env](const std::string& path) {
    std::string cwd;
    // When the current directory cannot be read, the relative path is returned unchanged.
    if (path[0] == '/' || env->GetCurrentDir(cwd) != 0) return path;
    // A leading "./" is dropped before joining, so cwd /home and "./bin/tool" give /home/bin/tool.
    return cwd + "/" + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
  };
  if (program.find('/') != std::string::npos) return absolute(program);
  auto runnable = [env](const std::string& path) {
    TFileInfo info;
    return env->Stat(path, true, info) == 0 && info.type == TFileInfo::Type::kFile &&
           (info.mode & 0111) != 0;
  };
  auto join = [](const std::string& dir, const std::string& name) {
    if (dir.empty()) return "./" + name;  // an empty PATH entry is the current directory
    return dir.back() == '/' ? dir + name : dir + "/" + name;
  };
  if (!workingDir.empty() && runnable(join(workingDir, program))) {
    return absolute(join(workingDir, program));
  }
  size_t start = 0;
  for (;;) {
    size_t colon = searchPath.find(':', start);
    // substr with npos takes the rest of the string, so "/usr/bin::/bin" yields /usr/bin, an empty
    // entry (the current directory) and /bin.
    std::string dir = searchPath.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty searchPath would still yield one empty entry; it is skipped so that an empty PATH
    // does not search the current directory.
    if (!(dir.empty() && searchPath.empty()) && runnable(join(dir, program))) {
      return absolute(join(dir, program));
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

}  // namespace NORXZPK20
