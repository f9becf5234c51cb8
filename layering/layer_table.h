#pragma once
// The allowed dependencies between the folders of the source tree, and the
// check of every `#include "folder/..."` line against them.
//
// A unit is a path prefix: a top-level folder ("framework"), a platform
// library ("platform/zpkcore"), or a part of a folder that sits on another
// layer ("folder/file_prefix"). A file belongs to the unit
// with the longest prefix of its path. The table (layers.txt) has lines
//
//   UNIT: DEP DEP ...          code of UNIT may include DEP and what DEP may
//   UNIT tests: DEP ...        tests of UNIT may also include DEP
//   testing helpers: UNIT ...  units every test may include
//   operating system: PATH ... the code that may reach the OS directly
//
// and "#" comments. What a unit's code may include is closed over the code
// lines: framework: zpkcore and zpkcore: text let framework include text.
// The code lines form an order; a cycle is an error of the table.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace layering {

struct Violation {
  std::string file;  // relative to the tree's root
  int line = 0;      // 0 when the file itself has no unit
  std::string text;  // "framework -> inventory (#include \"inventory/x.h\")"
};

class LayerTable {
 public:
  // Throws std::invalid_argument naming the line of a malformed entry, a
  // unit named twice, or the units of a cycle.
  static LayerTable Parse(const std::string& text);

  // The unit of a path; "" when no unit's prefix matches.
  std::string UnitOf(const std::string& path) const;
  // Whether code (or a test, when `test`) of `fromUnit` may include `toUnit`.
  bool Allows(const std::string& fromUnit, const std::string& toUnit, bool test) const;
  // Whether the file may reach the operating system directly: it is test
  // code, or it lies in a folder or is a file of the "operating system" line.
  bool MayUseOS(const std::string& path) const;
  // The folders and files of the "operating system" lines.
  const std::vector<std::string>& OSUsers() const { return osUsers_; }

 private:
  std::set<std::string> Closure(const std::vector<std::string>& start) const;

  std::map<std::string, std::vector<std::string>> code_;
  std::map<std::string, std::vector<std::string>> tests_;
  std::vector<std::string> testingHelpers_;
  std::vector<std::string> osUsers_;
};

// Tests, test helpers, benchmarks and fuzz targets: a file whose name holds
// "test", "bench" or "fuzz" or begins with "fake_", or that lies in a
// testing/, testdata/, bench/ or fuzz/ folder.
bool IsTestCode(const std::string& path);

// The `#include "..."` lines of a source text: line number and path.
std::vector<std::pair<int, std::string>> QuotedIncludes(const std::string& text);

// The direct uses of the operating system in a source text: the
// `#include <...>` lines of its headers (<fstream>, <filesystem>, <fcntl.h>,
// <unistd.h>, <sys/stat.h>, <spawn.h>, <dirent.h>, <dlfcn.h>) and calls of
// getenv outside comments: line number and what was used.
std::vector<std::pair<int, std::string>> OSUses(const std::string& text);

// The violations of one file: includes of units it may not include, and
// direct uses of the operating system where the table does not allow them
// (everything else reaches the OS through platform/zpkos). Only includes whose first folder is one of
// `sourceRoots` (the top-level folders of the tree) are checked; others
// ("gtest/gtest.h", same-folder names) are not the tree's.
std::vector<Violation> CheckFile(const std::string& path, const std::string& text,
                                 const LayerTable& table, const std::set<std::string>& sourceRoots);

// Every .cc and .h file under `root`, build trees ("build*") and hidden
// folders left out, in path order; and each entry of an "operating system"
// line that names no folder or file of the tree (line 0).
std::vector<Violation> CheckTree(const std::string& root, const LayerTable& table);

}  // namespace layering
