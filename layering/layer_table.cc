/*
 * Parses a layer table into code and test dependency maps plus lists of testing helpers and
 * operating-system users, rejecting unknown units, duplicates and cycles, and then checks source
 * files against it. CheckTree takes the non-hidden, non-build top-level folders as source roots,
 * gathers their .cc and .h files in sorted order and passes each file's text to CheckFile.
 * CheckFile finds the file's unit by longest prefix and tests each quoted include into a source
 * root with Allows, which takes the transitive closure over the code lines. Unless MayUseOS
 * permits it, CheckFile also reports the operating-system headers and getenv calls that OSUses
 * finds.
 */
#include "layering/layer_table.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace layering {

namespace {

// Splits on any whitespace; blank text yields an empty vector, which makes a line like "a:" a unit
// with no dependencies.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF endings parse the
// same; all-blank text becomes "".
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

LayerTable LayerTable::Parse(const std::string& text) {
  LayerTable table;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // Everything from the first '#' is dropped, but the counter still advances on blank and
    // comment lines, so error messages carry the text's own line numbers.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    size_t colon = line.find(':');
    const std::string where = "layer table line " + std::to_string(number) + ": ";
    if (colon == std::string::npos) throw std::invalid_argument(where + "no ':' in \"" + line + "\"");
    std::vector<std::string> head = Words(line.substr(0, colon));
    std::vector<std::string> deps = Words(line.substr(colon + 1));
    // The two-word heads are matched before the size checks; repeated "testing helpers" or
    // "operating system" lines append rather than fail.
    if (head == std::vector<std::string>{"testing", "helpers"}) {
      table.testingHelpers_.insert(table.testingHelpers_.end(), deps.begin(), deps.end());
    } else if (head == std::vector<std::string>{"operating", "system"}) {
      table.osUsers_.insert(table.osUsers_.end(), deps.begin(), deps.end());
    } else if (head.size() == 1) {
      // emplace returns false when the unit already has a code line, which turns a second line for
      // the same unit into an error.
      if (!table.code_.emplace(head[0], deps).second) {
        throw std::invalid_argument(where + head[0] + " is named twice");
      }
    } else if (head.size() == 2 && head[1] == "tests") {
      if (!table.tests_.emplace(head[0], deps).second) {
        throw std::invalid_argument(where + "the tests of " + head[0] + " are named twice");
      }
    } else {
      throw std::invalid_argument(where + "\"" + line + "\" names no unit");
    }
  }
  // Every unit named on the right is a unit of the table.
  auto requireUnits = [&](const std::vector<std::string>& deps) {
    // Only code lines define units, so a "tests" line or helper list naming a unit without its own
    // code line fails here; operating-system entries are paths, checked against the tree by
    // CheckTree instead.
    for (const auto& dep : deps) {
      if (!table.code_.count(dep)) throw std::invalid_argument("layer table: unknown unit " + dep);
    }
  };
  for (const auto& [unit, deps] : table.code_) requireUnits(deps);
  for (const auto& [unit, deps] : table.tests_) {
    requireUnits({unit});
    requireUnits(deps);
  }
  requireUnits(table.testingHelpers_);

  // The code lines must form an order.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  // Depth-first walk: meeting a unit still marked 1 means it is on the current path, so the path
  // from its first occurrence to this repeat is the cycle; with "a: b" and "b: a" the path is a,
  // b, a and the message reads "a -> b -> a".
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    if (state[unit] == 2) return;
    path.push_back(unit);
    if (state[unit] == 1) {
      std::string cycle;
      for (auto it = std::find(path.begin(), path.end(), unit); it != path.end(); ++it) {
        cycle += (cycle.empty() ? "" : " -> ") + *it;
      }
      throw std::invalid_argument("layer table: cycle " + cycle);
    }
    state[unit] = 1;
    // at cannot throw here because every dependency was checked to be a code unit above.
    for (const auto& dep : table.code_.at(unit)) visit(dep);
    state[unit] = 2;
    path.pop_back();
  };
  // Starting from every unit reaches those no other unit depends on; units already marked 2 return
  // at once.
  for (const auto& [unit, deps] : table.code_) visit(unit);
  return table;
}

// The longest matching unit wins; a path equal to a unit containing '/' matches it, while a path
// equal to a top-level unit does not.
std::string LayerTable::UnitOf(const std::string& path) const {
  std::string best;
  for (const auto& [unit, deps] : code_) {
    // map order is alphabetical, not by length, so the size test is what keeps the longest match;
    // "frame" is never taken for "framework/x.h" because the rest "work/x.h" does not start with
    // '/' and "frame" has no '/'.
    if (unit.size() <= best.size() || !StartsWith(path, unit)) continue;
    const std::string rest = path.substr(unit.size());
    // A folder holds what lies below it; a part of a folder
    // ("framework/report") holds the files its name begins.
    if (StartsWith(rest, "/") || (unit.find('/') != std::string::npos && rest.find('/') == std::string::npos)) {
      best = unit;
    }
  }
  return best;
}

// Iterative walk over the code lines; the start units are themselves in the result, and units
// without a code line are kept but not expanded.
std::set<std::string> LayerTable::Closure(const std::vector<std::string>& start) const {
  std::set<std::string> seen;
  std::vector<std::string> work = start;
  while (!work.empty()) {
    std::string unit = work.back();
    work.pop_back();
    if (!seen.insert(unit).second) continue;
    auto it = code_.find(unit);
    if (it != code_.end()) work.insert(work.end(), it->second.begin(), it->second.end());
  }
  return seen;
}

// A test starts from its unit, every testing helper and its own tests line, and the closure then
// follows each of them; with "framework: zpkcore" and "zpkcore: text", Allows("framework", "text",
// false) is true.
bool LayerTable::Allows(const std::string& fromUnit, const std::string& toUnit, bool test) const {
  std::vector<std::string> start{fromUnit};
  if (test) {
    start.insert(start.end(), testingHelpers_.begin(), testingHelpers_.end());
    auto it = tests_.find(fromUnit);
    if (it != tests_.end()) start.insert(start.end(), it->second.begin(), it->second.end());
  }
  return Closure(start).count(toUnit) > 0;
}

bool LayerTable::MayUseOS(const std::string& path) const {
  if (IsTestCode(path)) return true;
  return std::any_of(osUsers_.begin(), osUsers_.end(), [&](const std::string& allowed) {
    // Appending "/" makes "platform/zpkos" cover "platform/zpkos/a.cc" but not
    // "platform/zpkosx.cc".
    return path == allowed || StartsWith(path, allowed + "/");
  });
}

bool IsTestCode(const std::string& path) {
  std::filesystem::path p(path);
  // Only the folder components are compared whole; the file name below is matched by substring, so
  // "my_test_util.h" counts.
  for (const auto& part : p.parent_path()) {
    if (part == "testing" || part == "testdata" || part == "bench" || part == "fuzz") return true;
  }
  const std::string name = p.filename().string();
  return name.find("test") != std::string::npos || name.find("bench") != std::string::npos ||
         name.find("fuzz") != std::string::npos || StartsWith(name, "fake_");
}

std::vector<std::pair<int, std::string>> QuotedIncludes(const std::string& text) {
  // Spaces are allowed around '#' and before the quote; group 1 is the path between the quotes.
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::pair<int, std::string>> includes;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::smatch match;
    if (std::regex_search(line, match, include)) includes.emplace_back(number, match[1].str());
  }
  return includes;
}

std::vector<std::pair<int, std::string>> OSUses(const std::string& text) {
  static const std::regex header(
      R"re(^\s*#\s*include\s*<(fstream|filesystem|fcntl\.h|unistd\.h|sys/stat\.h|spawn\.h|dirent\.h|dlfcn\.h)>)re");
  // The optional qualifier and the secure_ variant are part of the match, and \b keeps names such
  // as "mygetenv(" from matching.
  static const std::regex getenvCall(R"re(\b(std::|::)?(secure_)?getenv\s*\()re");
  std::vector<std::pair<int, std::string>> uses;
  std::istringstream lines(text);
  int number = 0;
  // Kept across lines so a block comment spanning several lines hides all of them.
  bool inComment = false;  // inside a /* ... */ comment
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // The code of the line: comments and the text of literals left out.
    std::string code;
    for (size_t i = 0; i < line.size(); ++i) {
      if (inComment) {
        if (line.compare(i, 2, "*/") == 0) inComment = false, ++i;
      } else if (line.compare(i, 2, "/*") == 0) {
        inComment = true, ++i;
      } else if (line.compare(i, 2, "//") == 0) {
        break;
      } else if (line[i] == '"' || line[i] == '\'') {
        const char quote = line[i];
        // A backslash skips the next character so an escaped quote does not end the literal; the
        // literal becomes an empty pair of quotes, so text like "getenv(" inside a string is never
        // matched.
        for (++i; i < line.size() && line[i] != quote; ++i) i += line[i] == '\\';
        code += std::string(2, quote);
      } else {
        code += line[i];
      }
    }
    std::smatch match;
    // A line yields at most one use, and a header on it wins over a getenv call.
    if (std::regex_search(code, match, header)) {
      uses.emplace_back(number, "#include <" + match[1].str() + ">");
    } else if (std::regex_search(code, match, getenvCall)) {
      // The reported name is the match up to '(' plus "()": "std::getenv (" becomes "std::getenv
      // ()".
      uses.emplace_back(number, match[0].str().substr(0, match[0].str().find('(')) + "()");
    }
  }
  return uses;
}

std::vector<Violation> CheckFile(const std::string& path, const std::string& text,
                                 const LayerTable& table, const std::set<std::string>& sourceRoots) {
  std::vector<Violation> violations;
  const std::string from = table.UnitOf(path);
  // A file without a unit gets a single line-0 violation and none of its includes or OS uses are
  // checked.
  if (from.empty()) {
    violations.push_back({path, 0, "no unit of the layer table holds this file"});
    return violations;
  }
  const bool test = IsTestCode(path);
  for (const auto& [line, included] : QuotedIncludes(text)) {
    size_t slash = included.find('/');
    // Includes without a folder, or whose first folder is not a source root, such as
    // "gtest/gtest.h", are skipped.
    if (slash == std::string::npos || !sourceRoots.count(included.substr(0, slash))) continue;
    const std::string to = table.UnitOf(included);
    const std::string edge = " (#include \"" + included + "\")";
    if (to.empty()) {
      violations.push_back({path, line, from + " -> a folder without a unit" + edge});
    } else if (to != from && !table.Allows(from, to, test)) {
      violations.push_back({path, line, from + " -> " + to + (test ? " in a test" : "") + edge});
    }
  }
  if (!table.MayUseOS(path)) {
    for (const auto& [line, use] : OSUses(text)) {
      violations.push_back({path, line, from + " -> the operating system (" + use + ")"});
    }
  }
  return violations;
}

std::vector<Violation> CheckTree(const std::string& root, const LayerTable& table) {
  namespace fs = std::filesystem;
  std::set<std::string> sourceRoots;
  // Only direct children of root are considered; hidden folders and those starting with "build"
  // are not source roots.
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name[0] != '.' && !StartsWith(name, "build")) sourceRoots.insert(name);
  }
  std::vector<std::string> files;
  for (const std::string& top : sourceRoots) {
    for (auto it = fs::recursive_directory_iterator(fs::path(root) / top);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name[0] == '.' || StartsWith(name, "build"))) {
        // Stops descent into hidden or build folders at any depth without leaving the walk.
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (it->is_regular_file() && (ext == ".cc" || ext == ".h")) {
        // Paths relative to root with '/' separators, so they match unit prefixes and read the
        // same in violations on every platform.
        files.push_back(fs::relative(it->path(), root).generic_string());
      }
    }
  }
  // Sorting makes the report order independent of the file system's listing order.
  std::sort(files.begin(), files.end());
  std::vector<Violation> violations;
  for (const std::string& allowed : table.OSUsers()) {
    if (!fs::exists(fs::path(root) / allowed)) {
      violations.push_back({allowed, 0, "named on an operating-system line, but not in the tree"});
    }
  }
  for (const std::string& file : files) {
    std::ifstream in(fs::path(root) / file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (auto& v : CheckFile(file, text.str(), table, sourceRoots)) violations.push_back(std::move(v));
  }
  return violations;
}

}  // namespace layering
