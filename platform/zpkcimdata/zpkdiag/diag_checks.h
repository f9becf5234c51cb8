#pragma once
// The read-only checks of the diagnostic test program. Each returns the exit
// code of the test (0 passed, 1 failed, 2 could not run) and its report; the
// last line of the report is the summary.

#include <cstdint>
#include <string>

namespace NORXZPK20 {

struct TCheckResult {
  int exitCode = 2;
  std::string report;
};

// Fills `megabytes` of fresh memory with four patterns and reads each back.
TCheckResult CheckMemory(std::uint64_t megabytes);
// Reads a whole file (a /proc or /sys file) and checks that it is not empty.
TCheckResult CheckReadableFile(const std::string& path);
// Reads the regular files below `dir` (symbolic links are not followed) until
// `megabytes` have been read; a read error other than a refused permission fails.
TCheckResult CheckFileSystemRead(const std::string& dir, std::uint64_t megabytes);
// Lists the I2C adapters of a sysfs device folder ("i2c-N" entries with a name).
TCheckResult CheckI2CBuses(const std::string& devicesDir);

}  // namespace NORXZPK20
