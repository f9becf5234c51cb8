// Cabinet extraction over libmspack, with an I/O layer of our own so that
// written files are created without following symbolic links and with the
// mode their attributes ask for.

#include "platform/cabinet/cabinet.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/unpacklimits/unpack_limits.h"

namespace NORXZPK20 {

namespace {

// One open file of the I/O layer. libmspack casts mspack_file* back to it.
struct PosixFile {
  int fd;
};

// The mode of files opened for writing; set before each extraction.
thread_local mode_t tWriteMode = 0644;

mspack_file* OpenFile(mspack_system*, const char* name, int mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case MSPACK_SYS_OPEN_READ: flags |= O_RDONLY; break;
    case MSPACK_SYS_OPEN_WRITE: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
    case MSPACK_SYS_OPEN_UPDATE: flags |= O_RDWR | O_NOFOLLOW; break;
    case MSPACK_SYS_OPEN_APPEND: flags |= O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW; break;
    default: return nullptr;
  }
  int fd = open(name, flags, tWriteMode);
  if (fd < 0) return nullptr;
  if (mode == MSPACK_SYS_OPEN_WRITE) fchmod(fd, tWriteMode);  // an existing file keeps its old mode otherwise
  return reinterpret_cast<mspack_file*>(new PosixFile{fd});
}

void CloseFile(mspack_file* file) {
  auto* f = reinterpret_cast<PosixFile*>(file);
  if (f == nullptr) return;
  close(f->fd);
  delete f;
}

int ReadFile(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<PosixFile*>(file);
  if (f == nullptr || bytes < 0) return -1;
  ssize_t n;
  do {
    n = read(f->fd, buffer, static_cast<size_t>(bytes));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

int WriteFile(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<PosixFile*>(file);
  if (f == nullptr || bytes < 0) return -1;
  const char* data = static_cast<const char*>(buffer);
  size_t left = static_cast<size_t>(bytes);
  while (left > 0) {
    ssize_t n = write(f->fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return bytes;
}

int SeekFile(mspack_file* file, off_t offset, int mode) {
  auto* f = reinterpret_cast<PosixFile*>(file);
  if (f == nullptr) return -1;
  int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET
               : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR
               : mode == MSPACK_SYS_SEEK_END ? SEEK_END
                                             : -1;
  if (whence < 0) return -1;
  return lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

off_t TellFile(mspack_file* file) {
  auto* f = reinterpret_cast<PosixFile*>(file);
  return f == nullptr ? -1 : lseek(f->fd, 0, SEEK_CUR);
}

void Message(mspack_file*, const char*, ...) {}  // failures are reported through the error codes

void* Alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void Free(void* buffer) { std::free(buffer); }
void Copy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

mspack_system MakeSystem() {
  mspack_system system{};
  system.open = OpenFile;
  system.close = CloseFile;
  system.read = ReadFile;
  system.write = WriteFile;
  system.seek = SeekFile;
  system.tell = TellFile;
  system.message = Message;
  system.alloc = Alloc;
  system.free = Free;
  system.copy = Copy;
  system.null_ptr = nullptr;
  return system;
}

// Creates each directory of `relative`'s parent below `root`; an existing
// entry must be a real directory, not a link.
bool MakeParents(const std::string& root, const std::string& relative, std::string& error) {
  size_t slash = relative.find('/');
  while (slash != std::string::npos) {
    std::string dir = root + "/" + relative.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0) {
      struct stat st{};
      if (errno != EEXIST || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot create directory " + dir;
        return false;
      }
    }
    slash = relative.find('/', slash + 1);
  }
  return true;
}

// Why the cabinet's files, as its directory declares them, are a bomb, or "".
// libmspack decompresses a folder from its start up to the end of the file it
// extracts, so a folder costs the furthest end of its files.
std::string BombReason(mscabd_cabinet* cabinet, std::uint64_t cabinetBytes) {
  std::map<mscabd_folder*, std::vector<TClaimedRange>> byFolder;
  for (mscabd_file* file = cabinet->files; file != nullptr; file = file->next)
    byFolder[file->folder].push_back({file->offset, file->length, file->filename ? file->filename : ""});
  TUnpackBudget budget(cabinetBytes);
  for (const auto& [folder, ranges] : byFolder) {
    if (auto overlap = FindOverlap(ranges)) return "files " + *overlap + " in the cabinet";
    std::uint64_t end = 0;
    for (const TClaimedRange& range : ranges) end = std::max<std::uint64_t>(end, range.start + range.length);
    budget.Add(end);
  }
  return budget.Refusal();
}

std::uint64_t FileBytes(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

const char* CabinetErrorText(int code) {
  switch (code) {
    case MSPACK_ERR_OPEN: return "cannot open file";
    case MSPACK_ERR_READ: return "read error";
    case MSPACK_ERR_WRITE: return "write error";
    case MSPACK_ERR_SEEK: return "seek error";
    case MSPACK_ERR_NOMEMORY: return "out of memory";
    case MSPACK_ERR_SIGNATURE: return "not a cabinet";
    case MSPACK_ERR_DATAFORMAT: return "broken cabinet";
    case MSPACK_ERR_CHECKSUM: return "checksum error";
    case MSPACK_ERR_DECRUNCH: return "decompression error";
    default: return "cabinet error";
  }
}

}  // namespace

std::optional<std::string> CabinetEntryPath(const std::string& storedName) {
  std::string name = storedName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;      // drive prefix
  if (name.rfind("//", 0) == 0) return std::nullopt;                // network path
  if (!storedName.empty() && storedName[0] == '/') return std::nullopt;  // absolute
  if (!name.empty() && name[0] == '/') name.erase(0, 1);            // one leading "\"
  if (name.empty()) return std::nullopt;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name;
}

TCabinetExtraction ExtractCabinet(const std::string& cabinetPath, const std::string& directory) {
  TCabinetExtraction result;
  mspack_system system = MakeSystem();
  std::unique_ptr<mscab_decompressor, void (*)(mscab_decompressor*)> cabd(
      mspack_create_cab_decompressor(&system), mspack_destroy_cab_decompressor);
  if (!cabd) {
    result.error = "cannot create the cabinet reader";
    return result;
  }
  mscabd_cabinet* cabinet = cabd->open(cabd.get(), cabinetPath.c_str());
  if (cabinet == nullptr) {
    result.error = cabinetPath + ": " + CabinetErrorText(cabd->last_error(cabd.get()));
    return result;
  }
  struct Planned {
    mscabd_file* file;
    std::string relative;
  };
  std::vector<Planned> plan;
  for (mscabd_file* file = cabinet->files; file != nullptr; file = file->next) {
    std::optional<std::string> relative = CabinetEntryPath(file->filename ? file->filename : "");
    if (!relative) {
      result.error = std::string("unsafe name in cabinet: \"") + (file->filename ? file->filename : "") + "\"";
      cabd->close(cabd.get(), cabinet);
      return result;
    }
    plan.push_back({file, *relative});
  }
  if (std::string why = BombReason(cabinet, FileBytes(cabinetPath)); !why.empty()) {
    result.error = cabinetPath + ": " + why;
    cabd->close(cabd.get(), cabinet);
    return result;
  }
  // In stream order, so each folder is decompressed once from its start.
  std::stable_sort(plan.begin(), plan.end(), [](const Planned& a, const Planned& b) {
    return a.file->folder != b.file->folder ? a.file->folder < b.file->folder
                                            : a.file->offset < b.file->offset;
  });

  // Every file is written below a staging directory of our own first and
  // moved into place only when all are written: a failure leaves nothing.
  std::string staging = directory + "/.cabinet.XXXXXX";
  if (mkdtemp(staging.data()) == nullptr) {
    result.error = "cannot create a staging directory in " + directory + ": " + std::strerror(errno);
    cabd->close(cabd.get(), cabinet);
    return result;
  }
  for (const Planned& entry : plan) {
    if (!MakeParents(staging, entry.relative, result.error)) break;
    const std::string target = staging + "/" + entry.relative;
    tWriteMode = (entry.file->attribs & MSCAB_ATTRIB_EXEC) ? 0755 : 0644;
    int status = cabd->extract(cabd.get(), entry.file, target.c_str());
    tWriteMode = 0644;
    if (status != MSPACK_ERR_OK) {
      result.error = directory + "/" + entry.relative + ": " + CabinetErrorText(status);
      break;
    }
  }
  cabd->close(cabd.get(), cabinet);
  for (size_t i = 0; result.error.empty() && i < plan.size(); ++i) {
    const std::string& relative = plan[i].relative;
    if (!MakeParents(directory, relative, result.error)) break;
    const std::string target = directory + "/" + relative;
    struct stat st{};
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      result.error = target + ": a directory is in the way";
      break;
    }
    // A name stored twice was written once, by its last entry.
    if (rename((staging + "/" + relative).c_str(), target.c_str()) != 0 && errno != ENOENT) {
      result.error = target + ": cannot move into place: " + std::strerror(errno);
      break;
    }
    ++result.files;
  }
  std::error_code ignored;
  std::filesystem::remove_all(staging, ignored);
  result.ok = result.error.empty();
  if (!result.ok) result.files = 0;
  return result;
}

}  // namespace NORXZPK20
