// Cabinet extraction over libmspack, with an I/O layer of our own over the
// OS seam: written files are staged beside their final names (never through
// a symbolic link) with the mode their attributes ask for.

#include "platform/cabinet/cabinet.h"

#include <mspack.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/unpacklimits/unpack_limits.h"
#include "platform/zpkos/make_directories.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/positioned_reader.h"
#include "platform/zpkos/staged_file.h"

namespace NORXZPK20 {

namespace {

// The extraction running on this thread: the mode of the files it writes
// now, the files staged so far and the directories it made.
struct TExtraction {
  unsigned writeMode = 0644;
  std::vector<std::unique_ptr<TStagedFile>> staged;
  std::vector<std::string> directories;
  bool writeFailed = false;

  // Removes what was not committed, and the directories made when empty.
  void Undo() {
    staged.clear();
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) GetOSEnv()->RemoveDir(*it);
  }
};
thread_local TExtraction* tExtraction = nullptr;

// One open file of the I/O layer: the cabinet read, or a file written under
// a temporary name beside its final one. libmspack casts mspack_file* back
// to it.
struct TOpenFile {
  std::unique_ptr<TPositionedReader> reader;
  TStagedFile* writer = nullptr;  // owned by the extraction
  std::uint64_t written = 0;
};

TOpenFile* Of(mspack_file* file) { return reinterpret_cast<TOpenFile*>(file); }

// libmspack's cabinet reader only reads cabinets and writes new files.
mspack_file* OpenFile(mspack_system*, const char* name, int mode) {
  auto file = std::make_unique<TOpenFile>();
  if (mode == MSPACK_SYS_OPEN_READ) {
    file->reader = std::make_unique<TPositionedReader>();
    if (file->reader->Open(*GetOSEnv(), name) != 0) return nullptr;
  } else if (mode == MSPACK_SYS_OPEN_WRITE && tExtraction != nullptr) {
    auto staged = std::make_unique<TStagedFile>(GetOSEnv());
    if (staged->Create(name, tExtraction->writeMode) != 0) return nullptr;
    file->writer = staged.get();
    tExtraction->staged.push_back(std::move(staged));
  } else {
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file.release());
}

void CloseFile(mspack_file* file) {
  std::unique_ptr<TOpenFile> f(Of(file));
  if (f && f->writer != nullptr && f->writer->Finish(false) != 0 && tExtraction != nullptr) {
    tExtraction->writeFailed = true;
  }
}

int ReadFile(mspack_file* file, void* buffer, int bytes) {
  TOpenFile* f = Of(file);
  if (f == nullptr || !f->reader || bytes < 0) return -1;
  std::size_t done = 0;
  // Bytes read before a failure are handed over; the next read reports it.
  if (f->reader->Read(static_cast<char*>(buffer), static_cast<std::size_t>(bytes), done) != 0 && done == 0) {
    return -1;
  }
  return static_cast<int>(done);
}

int WriteFile(mspack_file* file, void* buffer, int bytes) {
  TOpenFile* f = Of(file);
  if (f == nullptr || f->writer == nullptr || bytes < 0) return -1;
  if (f->writer->Append(std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes))) != 0) {
    return -1;
  }
  f->written += static_cast<std::uint64_t>(bytes);
  return bytes;
}

int SeekFile(mspack_file* file, off_t offset, int mode) {
  TOpenFile* f = Of(file);
  if (f == nullptr || !f->reader) return -1;
  TPositionedReader::Origin from = TPositionedReader::Origin::kStart;
  if (mode == MSPACK_SYS_SEEK_CUR) {
    from = TPositionedReader::Origin::kCurrent;
  } else if (mode == MSPACK_SYS_SEEK_END) {
    from = TPositionedReader::Origin::kEnd;
  } else if (mode != MSPACK_SYS_SEEK_START) {
    return -1;
  }
  return f->reader->Seek(from, static_cast<std::int64_t>(offset)) == 0 ? 0 : -1;
}

off_t TellFile(mspack_file* file) {
  TOpenFile* f = Of(file);
  if (f == nullptr) return -1;
  return static_cast<off_t>(f->reader ? f->reader->Position() : f->written);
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
bool MakeParents(const std::string& root, const std::string& relative, TExtraction& extraction,
                 std::string& error) {
  const size_t slash = relative.rfind('/');
  if (slash == std::string::npos) return true;
  std::string failed;
  if (MakeDirectories(GetOSEnv(), root, relative.substr(0, slash), 0755, &extraction.directories,
                      failed) != 0) {
    error = "cannot create directory " + failed;
    return false;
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
  TFileInfo info;
  return GetOSEnv()->Stat(path, true, info) == 0 ? info.size : 0;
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

  // Every file is written under a temporary name beside its final one first
  // and renamed into place only when all are written: a failure leaves nothing.
  TFileInfo target;
  if (int error = GetOSEnv()->Stat(directory, true, target); error != 0 ||
                                                             target.type != TFileInfo::Type::kDirectory) {
    result.error = "cannot extract into " + directory + ": " + std::strerror(error != 0 ? error : ENOTDIR);
    cabd->close(cabd.get(), cabinet);
    return result;
  }
  TExtraction extraction;
  tExtraction = &extraction;
  for (const Planned& entry : plan) {
    if (!MakeParents(directory, entry.relative, extraction, result.error)) break;
    const std::string path = directory + "/" + entry.relative;
    extraction.writeMode = (entry.file->attribs & MSCAB_ATTRIB_EXEC) ? 0755 : 0644;
    int status = cabd->extract(cabd.get(), entry.file, path.c_str());
    if (status == MSPACK_ERR_OK && extraction.writeFailed) status = MSPACK_ERR_WRITE;
    if (status != MSPACK_ERR_OK) {
      result.error = path + ": " + CabinetErrorText(status);
      break;
    }
  }
  tExtraction = nullptr;
  cabd->close(cabd.get(), cabinet);
  // A name stored twice is written by each entry in turn; the last one stays.
  if (result.error.empty()) {
    std::vector<TStagedFile*> files;
    for (const std::unique_ptr<TStagedFile>& staged : extraction.staged) files.push_back(staged.get());
    std::string failed;
    if (int error = CommitTogether(files, failed); error == EISDIR) {
      result.error = failed + ": a directory is in the way";
    } else if (error != 0) {
      result.error = failed + ": cannot move into place: " + std::strerror(error);
    } else {
      result.files = static_cast<int>(files.size());
    }
  }
  result.ok = result.error.empty();
  if (!result.ok) {
    extraction.Undo();
    result.files = 0;
  }
  return result;
}

}  // namespace NORXZPK20
