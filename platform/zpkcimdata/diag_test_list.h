#pragma once
// The diagnostic test list: one test per line,
//   name | target | parameter | program | argument | argument ...
// Fields are trimmed of blanks; empty lines and lines starting with '#' are
// skipped. The program is started with the arguments as its argument vector
// (never through a shell); an argument that is exactly "{target}" or
// "{parameter}" is replaced by the target or by the parameter of the run.
// A program without '/' is looked up in the program directory.

#include <string>
#include <vector>

namespace NORXZPK20 {

struct TDiagTestEntry {
  std::string name, target, parameter;
  std::string program;             // resolved path
  std::vector<std::string> args;   // as written, placeholders included
  // name + "," + target + "," + parameter: how the menu names the test.
  std::string Spec() const { return name + "," + target + "," + parameter; }
};

struct TDiagTestList {
  std::vector<TDiagTestEntry> entries;
  std::vector<std::string> warnings;  // lines that were skipped, and why
};

TDiagTestList ParseDiagTestList(const std::string& text, const std::string& programDir);
// A missing or unreadable file gives an empty list with a warning.
TDiagTestList LoadDiagTestList(const std::string& path, const std::string& programDir);

// The argument vector of one run with the placeholders replaced.
std::vector<std::string> ExpandArguments(const TDiagTestEntry& entry, const std::string& parameter);

}  // namespace NORXZPK20
