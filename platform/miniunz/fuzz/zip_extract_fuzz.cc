// libFuzzer target for the zip reader: the input is the archive. Nothing may
// crash, and nothing may land outside the target directory; a failed
// extraction leaves no target directory behind.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/miniunz/zip_extract.h"

namespace fs = std::filesystem;

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "zip_extract_fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = WorkDir() + "/in.zip";
  const std::string target = WorkDir() + "/out";
  FILE* file = std::fopen(archive.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  miniunz::ExtractResult result = miniunz::extractZip(archive, target);
  if (result.status != miniunz::ExtractStatus::kOk && fs::exists(target)) std::abort();
  if (result.status == miniunz::ExtractStatus::kOk && !result.message.empty()) std::abort();
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkDir())) {
    const std::string name = entry.path().filename();
    if (name != "in.zip" && name != "out") std::abort();  // written beside the target
  }
  fs::remove_all(target);
  return 0;
}
