#pragma once
// Safe extraction of a zip archive, the work of the miniunz program. The
// central directory is read first and the whole archive is refused, with
// nothing written, when any entry name is absolute, holds a ".." component,
// a backslash or a drive prefix, or when an entry is a symbolic link or
// another special file; also when the declared sizes exceed the unpack limits
// (platform/unpacklimits) or two entries share compressed bytes (a bomb).
// Every entry's CRC is checked before anything is written; every file is
// written under a temporary name and renamed only when all are written, so a
// failure leaves nothing behind (not even the directories it made), and no
// path below the target passes through a symbolic link.

#include <string>

namespace miniunz {

enum class ExtractStatus {
  kOk = 0,
  kBadArchive = 1,   // cannot be opened or read, or a CRC or size differs
  kUsage = 2,        // bad command line (the program's own code)
  kRefused = 3,      // an unsafe entry or a bomb: nothing was written
  kWriteFailed = 4,  // the target cannot be created or written
};

struct ExtractResult {
  ExtractStatus status = ExtractStatus::kOk;
  std::string message;  // why it failed; "" on success
  size_t files = 0;     // regular files written
};

// Why `name` is not a safe entry name, or "" when it is.
std::string unsafeEntryReason(const std::string& name);

// Extracts `archive` into `targetDir` (created with its parents when missing).
ExtractResult extractZip(const std::string& archive, const std::string& targetDir);

}  // namespace miniunz
