// libFuzzer target for the cabinet reader: the input is the cabinet. Nothing
// may crash, nothing may land outside the target directory, and a failed
// extraction leaves the target directory empty.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cabinet/cabinet.h"

namespace fs = std::filesystem;

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "cabinet_fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string cabinet = WorkDir() + "/in.cab";
  const std::string target = WorkDir() + "/out";
  FILE* file = std::fopen(cabinet.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  fs::create_directory(target);

  NORXZPK20::TCabinetExtraction result = NORXZPK20::ExtractCabinet(cabinet, target);
  if (!result.ok && !fs::is_empty(target)) std::abort();
  if (result.ok != result.error.empty()) std::abort();
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkDir())) {
    const std::string name = entry.path().filename();
    if (name != "in.cab" && name != "out") std::abort();  // written beside the target
  }
  fs::remove_all(target);
  return 0;
}
