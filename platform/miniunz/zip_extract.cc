#include "platform/miniunz/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/unpacklimits/unpack_limits.h"

namespace miniunz {
namespace {

constexpr unsigned kMadeByUnix = 3;

struct Entry {
  std::string name;
  bool directory = false;
  unsigned mode = 0644;
  unsigned long long size = 0;
  unsigned long long compressedSize = 0;
  unsigned long long dataStart = 0;  // offset of its compressed bytes in the archive
};

// What the extraction has made so far: removed again when it fails, so a
// failed extraction leaves nothing behind.
struct Made {
  std::vector<std::string> directories;               // in the order they were made
  std::vector<std::pair<std::string, std::string>> staged;  // temporary name, final name

  void undo() {
    for (const auto& file : staged) unlink(file.first.c_str());
    staged.clear();
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) rmdir(it->c_str());
    directories.clear();
  }
};

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// Reads the current entry's name and attributes.
bool readEntry(unzFile zip, Entry& entry, std::string& reason) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    reason = "cannot read the central directory";
    return false;
  }
  std::string name(info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    reason = "cannot read the central directory";
    return false;
  }
  entry.name = name;
  entry.size = info.uncompressed_size;
  entry.compressedSize = info.compressed_size;
  entry.directory = !name.empty() && name.back() == '/';
  if (std::string why = unsafeEntryReason(name); !why.empty()) {
    reason = why;
    return false;
  }
  if (info.flag & 1u) {
    reason = "\"" + name + "\" is encrypted";
    return false;
  }
  if ((info.version >> 8) == kMadeByUnix) {
    unsigned unixMode = static_cast<unsigned>(info.external_fa >> 16);
    unsigned type = unixMode & S_IFMT;
    if (type == S_IFLNK) {
      reason = "\"" + name + "\" is a symbolic link";
      return false;
    }
    if (type == S_IFDIR) entry.directory = true;
    else if (type != 0 && type != S_IFREG) {
      reason = "\"" + name + "\" is not a regular file";
      return false;
    }
    if (unixMode & 0777) entry.mode = unixMode & 0755;
  }
  if (entry.directory) entry.mode = 0755;
  return true;
}

// Reads the current entry to its end, handing the bytes to `sink`; false on a
// read error, a size that differs from the directory, or a CRC mismatch.
template <typename Sink>
bool readContent(unzFile zip, const Entry& entry, Sink sink, std::string& reason) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    reason = "cannot open \"" + entry.name + "\" in the archive";
    return false;
  }
  std::vector<char> buffer(1 << 16);
  unsigned long long total = 0;
  bool ok = true;
  for (;;) {
    int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      reason = "cannot read \"" + entry.name + "\" (" + (n == UNZ_CRCERROR ? "CRC error" : "data error") + ")";
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<unsigned>(n);
    if (total > entry.size) {
      reason = "\"" + entry.name + "\" is longer than the archive says";
      ok = false;
      break;
    }
    if (!sink(buffer.data(), static_cast<size_t>(n))) {
      reason = errnoText("cannot write \"" + entry.name + "\"");
      ok = false;
      break;
    }
  }
  int closed = unzCloseCurrentFile(zip);
  if (ok && closed == UNZ_CRCERROR) {
    reason = "CRC error in \"" + entry.name + "\"";
    ok = false;
  }
  if (ok && total != entry.size) {
    reason = "\"" + entry.name + "\" is shorter than the archive says";
    ok = false;
  }
  return ok;
}

// Makes every directory of `parts` below `base` (each must be a real
// directory, never a symbolic link); the path of the last one.
bool makeDirectories(const std::string& base, const std::vector<std::string>& parts, size_t count,
                     std::string& path, Made& made, std::string& reason) {
  path = base;
  for (size_t i = 0; i < count; ++i) {
    path += "/" + parts[i];
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        reason = "\"" + path + "\" is in the way (not a directory)";
        return false;
      }
      continue;
    }
    if (mkdir(path.c_str(), 0755) == 0) {
      made.directories.push_back(path);
    } else if (errno != EEXIST) {
      reason = errnoText("cannot create \"" + path + "\"");
      return false;
    }
  }
  return true;
}

bool makeTarget(const std::string& target, Made& made, std::string& reason) {
  std::string path;
  for (size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != '/') continue;
    path = target.substr(0, i);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0755) == 0) {
      made.directories.push_back(path);
    } else if (errno != EEXIST) {
      reason = errnoText("cannot create \"" + path + "\"");
      return false;
    }
  }
  struct stat st {};
  if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    reason = "\"" + target + "\" is not a directory";
    return false;
  }
  return true;
}

// Writes a file entry under a temporary name beside its final one (recorded in
// `made`); directories are made at once.
bool stageEntry(unzFile zip, const Entry& entry, const std::string& target, Made& made,
                std::string& reason) {
  std::vector<std::string> parts = components(entry.name);
  std::string dir;
  if (entry.directory) return makeDirectories(target, parts, parts.size(), dir, made, reason);
  if (!makeDirectories(target, parts, parts.size() - 1, dir, made, reason)) return false;
  const std::string final = dir + "/" + parts.back();
  struct stat st {};
  if (lstat(final.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = "\"" + final + "\" is a directory";
    return false;
  }
  std::string temp = dir + "/.miniunz." + std::to_string(getpid()) + "." +
                     std::to_string(made.staged.size()) + "." + parts.back();
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = errnoText("cannot create \"" + temp + "\"");
    return false;
  }
  made.staged.emplace_back(temp, final);
  auto sink = [fd](const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  bool ok = readContent(zip, entry, sink, reason);
  if (ok && fchmod(fd, entry.mode) != 0) {
    reason = errnoText("cannot set the mode of \"" + final + "\"");
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    reason = errnoText("cannot write \"" + final + "\"");
    ok = false;
  }
  return ok;
}

// Where each file entry's compressed bytes start in the archive (read from
// its local header).
bool locateData(unzFile zip, Entry& entry, std::string& reason) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    reason = "cannot open \"" + entry.name + "\" in the archive";
    return false;
  }
  entry.dataStart = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);  // nothing read: no CRC to check yet
  return true;
}

unsigned long long fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

ExtractResult fail(ExtractStatus status, const std::string& message) {
  ExtractResult result;
  result.status = status;
  result.message = message;
  return result;
}

}  // namespace

std::string unsafeEntryReason(const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  if (name.empty()) return "an entry has an empty name";
  if (name.find('\0') != std::string::npos) return "an entry name holds a zero byte";
  if (name.front() == '/') return quoted + " is an absolute path";
  if (name.find('\\') != std::string::npos) return quoted + " holds a backslash";
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return quoted + " has a drive prefix";
  for (const std::string& part : components(name))
    if (part == "..") return quoted + " holds \"..\"";
  if (components(name).empty()) return quoted + " names no file";
  return "";
}

ExtractResult extractZip(const std::string& archive, const std::string& targetDir) {
  ZipHandle zip(unzOpen64(archive.c_str()));
  if (!zip) return fail(ExtractStatus::kBadArchive, "cannot open \"" + archive + "\" as a zip archive");

  // 1. The central directory: every entry must be safe before anything is
  //    written or inflated, and together they must not be a bomb.
  std::vector<Entry> entries;
  std::string reason;
  for (int rc = unzGoToFirstFile(zip.get()); rc != UNZ_END_OF_LIST_OF_FILE;
       rc = unzGoToNextFile(zip.get())) {
    if (rc != UNZ_OK) return fail(ExtractStatus::kBadArchive, "cannot read the central directory");
    Entry entry;
    if (!readEntry(zip.get(), entry, reason)) {
      bool unreadable = reason == "cannot read the central directory";
      return fail(unreadable ? ExtractStatus::kBadArchive : ExtractStatus::kRefused, reason);
    }
    if (!entry.directory && !locateData(zip.get(), entry, reason))
      return fail(ExtractStatus::kBadArchive, reason);
    entries.push_back(entry);
  }
  NORXZPK20::TUnpackBudget budget(fileSize(archive));
  std::vector<NORXZPK20::TClaimedRange> claimed;
  for (const Entry& entry : entries) {
    if (entry.directory) continue;
    budget.Add(entry.size);
    claimed.push_back({entry.dataStart, entry.compressedSize, entry.name});
  }
  if (std::string why = budget.Refusal(); !why.empty()) return fail(ExtractStatus::kRefused, why);
  if (auto overlap = NORXZPK20::FindOverlap(claimed))
    return fail(ExtractStatus::kRefused, "entries " + *overlap + " in the archive");

  // 2. Every CRC, still without writing.
  size_t index = 0;
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    const Entry& entry = entries[index++];
    if (entry.directory) continue;
    if (!readContent(zip.get(), entry, [](const char*, size_t) { return true; }, reason))
      return fail(ExtractStatus::kBadArchive, reason);
  }

  // 3. The files, under temporary names; renamed only when all are written.
  Made made;
  auto failMade = [&](ExtractStatus status) {
    made.undo();
    return fail(status, reason);
  };
  if (!makeTarget(targetDir, made, reason)) return failMade(ExtractStatus::kWriteFailed);
  ExtractResult result;
  index = 0;
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    const Entry& entry = entries[index++];
    if (!stageEntry(zip.get(), entry, targetDir, made, reason)) {
      bool badData = reason.find("CRC") != std::string::npos ||
                     reason.find("the archive says") != std::string::npos;
      return failMade(badData ? ExtractStatus::kBadArchive : ExtractStatus::kWriteFailed);
    }
  }
  for (const auto& [temp, final] : made.staged) {
    if (rename(temp.c_str(), final.c_str()) != 0) {
      reason = errnoText("cannot rename to \"" + final + "\"");
      made.staged.erase(made.staged.begin(), made.staged.begin() + static_cast<long>(result.files));
      return failMade(ExtractStatus::kWriteFailed);
    }
    ++result.files;
  }
  return result;
}

}  // namespace miniunz
