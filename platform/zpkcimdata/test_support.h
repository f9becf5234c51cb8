#pragma once
// Helpers of the data-helper tests: a temporary directory and the fixtures.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {

// The shared temporary directory under the name these tests use.
class TTempDir : public ::TempDir {
 public:
  TTempDir() : TempDir("zpkcimdata") {}
  const std::string& Path() const { return path(); }
};

inline std::string Fixture(const std::string& name) {
  return TOSSpecific::GetEnv("QLPKI_SOURCE_DIR").value_or(".") + "/testdata/" + name;
}

inline std::string ReadFile(const std::string& path) { return TOSSpecific::CaptureFileLoader(path, false); }

}  // namespace NORXZPK20
