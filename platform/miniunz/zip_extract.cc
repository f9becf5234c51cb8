/*
 * Extracts a zip archive in three passes over minizip's central directory. The first pass reads
 * and checks every entry's name, encryption flag and Unix file type, and finds the data offset of
 * each file entry. The declared sizes are then weighed against an unpack budget, and the
 * compressed ranges are checked for overlap. The second pass inflates every file into a sink that
 * discards the bytes, which proves its size and CRC. The third pass makes directories and stages
 * files under temporary names, then commits them together; everything made is kept in a Made value
 * so any failure can undo it. Entries are matched to passes by index, so each pass relies on the
 * directory being walked in the same order.
 */
#include "platform/miniunz/zip_extract.h"

#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/miniunz/seam_zip_file.h"
#include "platform/unpacklimits/unpack_limits.h"
#include "platform/zpkos/make_directories.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/staged_file.h"

namespace miniunz {
namespace {

// Host-system value in the high byte of the "version made by" field; only when it matches are the
// external attributes read as a Unix mode.
constexpr unsigned kMadeByUnix = 3;
// The file types of Unix modes, as archives made on Unix store them.
constexpr unsigned kTypeMask = 0170000;
constexpr unsigned kTypeLink = 0120000;
constexpr unsigned kTypeDirectory = 0040000;
constexpr unsigned kTypeRegular = 0100000;

using NORXZPK20::TFileInfo;
using NORXZPK20::TOSEnv;
using NORXZPK20::TStagedFile;

// Fetched at every call rather than cached, so whichever OS environment is current at that moment
// is the one used.
TOSEnv* os() { return NORXZPK20::GetOSEnv(); }

// One checked central-directory entry. The mode stays 0644 for files with no Unix permission bits,
// and dataStart is set only for file entries, never for directories.
struct Entry {
  std::string name;
  bool directory = false;
  unsigned mode = 0644;
  // The declared uncompressed size; readContent holds the inflated bytes to exactly this count.
  unsigned long long size = 0;
  unsigned long long compressedSize = 0;
  unsigned long long dataStart = 0;  // offset of its compressed bytes in the archive
};

// What the extraction has made so far: removed again when it fails, so a
// failed extraction leaves nothing behind.
struct Made {
  std::vector<std::string> directories;  // in the order they were made
  std::vector<TStagedFile> staged;       // each beside its final name

  // Directories are removed in reverse order of making, so deeper ones go before their parents;
  // RemoveDir's result is not checked.
  void undo() {
    staged.clear();  // removes the temporary files not committed
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) os()->RemoveDir(*it);
    directories.clear();
  }
};

// Deleter that lets ZipHandle close the archive with unzClose on every return path of extractZip.
struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// Reads errno at the moment of the call, so nothing may change errno between the failing operation
// and this call; the sink in stageEntry sets errno for exactly this.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Splits on '/' and drops empty and "." parts, so "a//./b/" gives {"a", "b"} and an empty name
// gives {}. ".." is kept so unsafeEntryReason can reject it. Looping while start <= size takes in
// the piece after the last slash.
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
  // The first call passes no name buffer and only learns size_filename; the second fills a string
  // of exactly that length, which may hold zero bytes.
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
  // A trailing slash marks a directory; a Unix directory type, checked below, can mark one as
  // well.
  entry.directory = !name.empty() && name.back() == '/';
  // The name is checked before encryption and file type, so an unsafe name is always the reason
  // reported first.
  if (std::string why = unsafeEntryReason(name); !why.empty()) {
    reason = why;
    return false;
  }
  // Bit 0 of the general-purpose flag marks an encrypted entry, and the whole archive is refused
  // for it.
  if (info.flag & 1u) {
    reason = "\"" + name + "\" is encrypted";
    return false;
  }
  if ((info.version >> 8) == kMadeByUnix) {
    // The Unix mode sits in the upper 16 bits of the external attributes.
    unsigned unixMode = static_cast<unsigned>(info.external_fa >> 16);
    unsigned type = unixMode & kTypeMask;
    if (type == kTypeLink) {
      reason = "\"" + name + "\" is a symbolic link";
      return false;
    }
    if (type == kTypeDirectory) entry.directory = true;
    else if (type != 0 && type != kTypeRegular) {
      reason = "\"" + name + "\" is not a regular file";
      return false;
    }
    // Permissions are used only when some are set, masked with 0755: 0100777 gives 0755, 0100644
    // stays 0644, and group or other write bits are dropped.
    if (unixMode & 0777) entry.mode = unixMode & 0755;
  }
  // Directories always get 0755, whatever mode they store.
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
  // 64 KiB per read, so an entry larger than that takes several rounds.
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
    // Checked before the bytes reach the sink, so a stream that inflates past its declared size
    // stops at the first buffer that crosses it, and that buffer is never written.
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
  // Closed even after an error so the next unzGoToNextFile starts cleanly. A CRC error found here
  // is reported only when nothing failed earlier, so the first reason is kept.
  int closed = unzCloseCurrentFile(zip);
  if (ok && closed == UNZ_CRCERROR) {
    reason = "CRC error in \"" + entry.name + "\"";
    ok = false;
  }
  // Catches a stream that ends before its declared size.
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
  // Joins the first `count` parts with '/'. For example, parts {"a","b","c.txt"} with count 2 give
  // "a/b" and path base/a/b; count 0 gives base itself. Every directory made is appended to
  // made.directories, and on failure `failed` names the path that failed.
  std::string below;
  for (size_t i = 0; i < count; ++i) below += (i == 0 ? "" : "/") + parts[i];
  path = count == 0 ? base : base + "/" + below;
  std::string failed;
  int error = NORXZPK20::MakeDirectories(os(), base, below, 0755, &made.directories, failed);
  if (error == ENOTDIR) {
    reason = "\"" + failed + "\" is in the way (not a directory)";
  } else if (error != 0) {
    reason = "cannot create \"" + failed + "\": " + std::strerror(error);
  }
  return error == 0;
}

// Creates the target and any missing parents with nothing below, recording them in `made` so a
// newly created target is removed again on failure. ENOTDIR on the target itself means something
// that is not a directory stands there.
bool makeTarget(const std::string& target, Made& made, std::string& reason) {
  std::string failed;
  int error = NORXZPK20::MakeDirectories(os(), target, "", 0755, &made.directories, failed);
  if (error == ENOTDIR && failed == target) {
    reason = "\"" + target + "\" is not a directory";
  } else if (error != 0) {
    reason = "cannot create \"" + failed + "\": " + std::strerror(error);
  }
  return error == 0;
}

// Writes a file entry under a temporary name beside its final one (kept in
// `made`); directories are made at once.
bool stageEntry(unzFile zip, const Entry& entry, const std::string& target, Made& made,
                std::string& reason) {
  // For a directory entry, every part is made and no file is written. For a file, the last part is
  // the file name. parts is never empty here, because unsafeEntryReason refuses names with no
  // component, so size() - 1 cannot wrap.
  std::vector<std::string> parts = components(entry.name);
  std::string dir;
  if (entry.directory) return makeDirectories(target, parts, parts.size(), dir, made, reason);
  if (!makeDirectories(target, parts, parts.size() - 1, dir, made, reason)) return false;
  const std::string final = dir + "/" + parts.back();
  TFileInfo info;
  // An existing directory at the final name is refused before any byte is written; a file entry
  // "x" after "x/a.txt" ends here.
  if (os()->Stat(final, false, info) == 0 && info.type == TFileInfo::Type::kDirectory) {
    reason = "\"" + final + "\" is a directory";
    return false;
  }
  TStagedFile staged(os());
  if (int error = staged.Create(final, entry.mode); error != 0) {
    reason = "cannot create \"" + staged.temporaryPath() + "\": " + std::strerror(error);
    return false;
  }
  // Sets errno to the Append error so errnoText in readContent reports it.
  auto sink = [&staged](const char* data, size_t size) {
    int error = staged.Append(std::string_view(data, size));
    if (error != 0) errno = error;  // for the reason readContent gives
    return error == 0;
  };
  if (!readContent(zip, entry, sink, reason)) return false;
  if (int error = staged.Finish(false); error != 0) {
    reason = "cannot write \"" + final + "\": " + std::strerror(error);
    return false;
  }
  // Only files finished without error join made.staged, where CommitTogether later renames them
  // and undo can drop them.
  made.staged.push_back(std::move(staged));
  return true;
}

// Where each file entry's compressed bytes start in the archive (read from
// its local header).
bool locateData(unzFile zip, Entry& entry, std::string& reason) {
  // Opening the entry makes minizip parse its local header, which is what gives the position of
  // the compressed bytes; nothing is inflated.
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    reason = "cannot open \"" + entry.name + "\" in the archive";
    return false;
  }
  entry.dataStart = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);  // nothing read: no CRC to check yet
  return true;
}

// 0 when Stat fails; that value is what the unpack budget then takes as the archive size.
unsigned long long fileSize(const std::string& path) {
  TFileInfo info;
  return os()->Stat(path, true, info) == 0 ? info.size : 0;
}

ExtractResult fail(ExtractStatus status, const std::string& message) {
  ExtractResult result;
  result.status = status;
  result.message = message;
  return result;
}

}  // namespace

// The empty check comes first so front() and name[1] are never read out of range. ".." is tested
// per component, so "a..b" passes while "a/../b" is refused. The last check catches names made
// only of slashes and dots, such as "./".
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
  zlib_filefunc64_def files = seamFileFunctions();
  // The seam file functions route every read of the archive through the OS environment.
  ZipHandle zip(unzOpen2_64(archive.c_str(), &files));
  if (!zip) return fail(ExtractStatus::kBadArchive, "cannot open \"" + archive + "\" as a zip archive");

  // 1. The central directory: every entry must be safe before anything is
  //    written or inflated, and together they must not be a bomb.
  std::vector<Entry> entries;
  std::string reason;
  // The loop ends on UNZ_END_OF_LIST_OF_FILE; any other non-OK code means the directory cannot be
  // read.
  for (int rc = unzGoToFirstFile(zip.get()); rc != UNZ_END_OF_LIST_OF_FILE;
       rc = unzGoToNextFile(zip.get())) {
    if (rc != UNZ_OK) return fail(ExtractStatus::kBadArchive, "cannot read the central directory");
    Entry entry;
    if (!readEntry(zip.get(), entry, reason)) {
      // The status is chosen by matching this exact text from readEntry, so changing either string
      // changes the status returned.
      bool unreadable = reason == "cannot read the central directory";
      return fail(unreadable ? ExtractStatus::kBadArchive : ExtractStatus::kRefused, reason);
    }
    // Directories are given no data offset and are left out of the budget and the overlap check.
    if (!entry.directory && !locateData(zip.get(), entry, reason))
      return fail(ExtractStatus::kBadArchive, reason);
    entries.push_back(entry);
  }
  // Declared sizes are added to a budget built from the archive's size. Each file's compressed
  // range (start, length, name) is collected so that entries sharing bytes can be found.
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
  // Walks the directory again in the same order so entries[index] is the current entry; it stops
  // at the first code that is not UNZ_OK. The discarding sink still runs the full inflate with its
  // size and CRC checks.
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    const Entry& entry = entries[index++];
    if (entry.directory) continue;
    if (!readContent(zip.get(), entry, [](const char*, size_t) { return true; }, reason))
      return fail(ExtractStatus::kBadArchive, reason);
  }

  // 3. The files, under temporary names; renamed only when all are written.
  Made made;
  // Undoes everything made so far, then fails with whatever reason is current.
  auto failMade = [&](ExtractStatus status) {
    made.undo();
    return fail(status, reason);
  };
  // The target is made first, so the parts of it that are new are also removed on failure.
  if (!makeTarget(targetDir, made, reason)) return failMade(ExtractStatus::kWriteFailed);
  ExtractResult result;
  index = 0;
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    const Entry& entry = entries[index++];
    if (!stageEntry(zip.get(), entry, targetDir, made, reason)) {
      // Size and CRC failures from readContent count as bad data; every other failure counts as a
      // write failure.
      bool badData = reason.find("CRC") != std::string::npos ||
                     reason.find("the archive says") != std::string::npos;
      return failMade(badData ? ExtractStatus::kBadArchive : ExtractStatus::kWriteFailed);
    }
  }
  // Pointers into made.staged stay valid because the vector is not changed again before the
  // commit; if the commit fails, failMade's undo runs.
  std::vector<TStagedFile*> written;
  for (TStagedFile& staged : made.staged) written.push_back(&staged);
  std::string failed;
  if (int error = NORXZPK20::CommitTogether(written, failed); error != 0) {
    reason = "cannot rename to \"" + failed + "\": " + std::strerror(error);
    return failMade(ExtractStatus::kWriteFailed);
  }
  // Only regular files are counted; directory entries are not.
  result.files = written.size();
  return result;
}

}  // namespace miniunz
