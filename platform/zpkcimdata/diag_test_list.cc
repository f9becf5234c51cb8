/*
 * Turns the test-list text into entries, plus warnings for the lines it had to skip.
 * LoadDiagTestList reads the file and turns a read error into a warning, and ExpandArguments fills
 * in the placeholders for each run.
 */
#include "platform/zpkcimdata/diag_test_list.h"

#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TDiagTestList ParseDiagTestList(const std::string& text, const std::string& programDir) {
  TDiagTestList list;
  int number = 0;
  for (const auto& raw : SplitLines(text)) {
    // Counts every line, blank and comment lines too, so a warning names the file's own line
    // number.
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitFields(line, '|');
    for (auto& field : fields) field = Trim(field);
    // Name and program must be non-empty, but target and parameter may be empty, so "a | | | prog"
    // is accepted.
    if (fields.size() < 4 || fields[0].empty() || fields[3].empty()) {
      list.warnings.push_back("line " + std::to_string(number) +
                              ": needs name | target | parameter | program [| argument ...]");
      continue;
    }
    TDiagTestEntry entry;
    entry.name = fields[0];
    entry.target = fields[1];
    entry.parameter = fields[2];
    entry.program = fields[3].find('/') == std::string::npos
                        ? programDir + TOSSpecific::kFileSeparator + fields[3]
                        : TOSSpecific::RelocateRelativePath(programDir, fields[3]);
    entry.args.assign(fields.begin() + 4, fields.end());
    list.entries.push_back(std::move(entry));
  }
  return list;
}

TDiagTestList LoadDiagTestList(const std::string& path, const std::string& programDir) {
  try {
    return ParseDiagTestList(TOSSpecific::CaptureFileLoader(path, false), programDir);
  } catch (const TZPKException& e) {
    TDiagTestList list;
    list.warnings.push_back(std::string("test list ") + e.what());
    return list;
  }
}

std::vector<std::string> ExpandArguments(const TDiagTestEntry& entry, const std::string& parameter) {
  std::vector<std::string> args;
  for (const auto& arg : entry.args) {
    // Only a whole argument matches, so "x{target}" passes unchanged; the parameter is the run's,
    // not entry.parameter.
    if (arg == "{target}") args.push_back(entry.target);
    else if (arg == "{parameter}") args.push_back(parameter);
    else args.push_back(arg);
  }
  return args;
}

}  // namespace NORXZPK20
