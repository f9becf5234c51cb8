#pragma once
// Settings of the data helper: a "Key = value" text file, by default
// zpkcimdata.conf in the program directory (ZPKCIMDATA_CONF names another).
// Relative paths in it are relative to the program directory.

#include <string>
#include <vector>

namespace NORXZPK20 {

struct TCIMDataSettings {
  std::string outputDir;            // where Collect writes; default <SYSTEMDRIVE>/ORX_Support
  std::string transferDestination;  // a directory or a URL; empty: no transfer
  std::string testList;             // the diagnostic test list; default diagtests.lst
  int testTimeLimitSeconds = 600;   // a test that runs longer is stopped
  bool oem = false;
  std::vector<std::string> warnings;  // lines of the file that were not understood

  // The defaults, with `programDir` as the base of relative paths.
  static TCIMDataSettings Defaults(const std::string& programDir);
  // Parses a settings text; unknown keys and bad values become warnings.
  static TCIMDataSettings Parse(const std::string& text, const std::string& programDir);
  // Reads the file at `path`; a missing file gives the defaults.
  static TCIMDataSettings Load(const std::string& path, const std::string& programDir);
  // ZPKCIMDATA_CONF, else zpkcimdata.conf in the program directory.
  static std::string DefaultPath();
};

}  // namespace NORXZPK20
