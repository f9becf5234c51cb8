#pragma once
// Helpers of the data-helper tests: a temporary directory and the fixtures.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/zpkcore/os_specific.h"

namespace NORXZPK20 {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zpkcimdata_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string Fixture(const std::string& name) {
  return TOSSpecific::GetEnv("QLPKI_SOURCE_DIR").value_or(".") + "/testdata/" + name;
}

inline std::string ReadFile(const std::string& path) { return TOSSpecific::CaptureFileLoader(path, false); }

}  // namespace NORXZPK20
