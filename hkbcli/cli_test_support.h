#pragma once
// Helpers of the hkbcli tests: a temporary directory, data-helper settings
// in it, and a scripted run of the menus.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hkbcli/zpk_cli.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace hkbcli {

class TScratch {
 public:
  TScratch() { std::filesystem::create_directory(dir_ / "dest"); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  NORXZPK20::TCIMDataSettings Settings(bool oem = false) const {
    NORXZPK20::TCIMDataSettings settings = NORXZPK20::TCIMDataSettings::Defaults("/nonexistent");
    settings.outputDir = *this / "out";
    settings.transferDestination = *this / "dest";
    settings.testList = *this / "tests.lst";
    settings.oem = oem;
    return settings;
  }
  // Test-list lines whose program echoes the parameter it is run with.
  void WriteTests(const std::vector<std::string>& nameTargetParameter) const {
    std::string text;
    for (const auto& test : nameTargetParameter) text += test + " | /bin/echo | {parameter}\n";
    NORXZPK20::TOSSpecific::WriteFileAtomic(*this / "tests.lst", text);
  }
  size_t Count(const std::string& dir) const {
    std::error_code error;
    auto it = std::filesystem::directory_iterator(*this / dir, error);
    return error ? 0 : static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator()));
  }

 private:
  TempDir dir_{"hkbcli"};
};

// The console output of one run of the menus with `input` typed.
inline std::string Drive(const NORXZPK20::TCIMDataSettings& settings, const std::string& input,
                         std::vector<std::string> args = {}, const std::string& tapeFile = "") {
  NORXZPK20::TCIMDataHelper helper(settings);
  std::istringstream in(input);
  std::ostringstream out;
  TZpkCli cli(&helper, in, out);
  if (!tapeFile.empty()) cli.SetTapeCapacityFile(tapeFile);
  args.insert(args.begin(), "hkbcli");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  EXPECT_EQ(cli.Run(static_cast<int>(args.size()), argv.data()), 0);
  return out.str();
}

inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace hkbcli
