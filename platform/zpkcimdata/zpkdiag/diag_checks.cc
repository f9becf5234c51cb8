#include "platform/zpkcimdata/zpkdiag/diag_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace NORXZPK20 {

namespace fs = std::filesystem;

namespace {
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMaxMemoryMB = 4096;
}  // namespace

TCheckResult CheckMemory(std::uint64_t megabytes) {
  TCheckResult result;
  if (megabytes == 0 || megabytes > kMaxMemoryMB) {
    result.report = "Memory size must be 1 to " + std::to_string(kMaxMemoryMB) + " MB\n";
    return result;
  }
  const size_t words = static_cast<size_t>(megabytes * kMiB / sizeof(std::uint64_t));
  std::unique_ptr<std::uint64_t[]> block(new (std::nothrow) std::uint64_t[words]);
  if (!block) {
    result.report = "Cannot allocate " + std::to_string(megabytes) + " MB\n";
    return result;
  }
  // Volatile access keeps the compiler from proving the read-back equal.
  volatile std::uint64_t* memory = block.get();
  const std::uint64_t patterns[] = {0x0000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                    0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull};
  size_t errors = 0;
  for (std::uint64_t pattern : patterns) {
    for (size_t i = 0; i < words; ++i) memory[i] = pattern ^ i;
    for (size_t i = 0; i < words; ++i) errors += memory[i] != (pattern ^ i);
  }
  result.exitCode = errors == 0 ? 0 : 1;
  result.report = "Memory pattern test of " + std::to_string(megabytes) + " MB: " +
                  (errors == 0 ? "4 patterns verified"
                               : std::to_string(errors) + " words read back wrong") + "\n";
  return result;
}

TCheckResult CheckReadableFile(const std::string& path) {
  TCheckResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.exitCode = 1;
    result.report = "Cannot open " + path + "\n";
    return result;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    result.exitCode = 1;
    result.report = "Read error in " + path + "\n";
    return result;
  }
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  result.exitCode = text.empty() ? 1 : 0;
  result.report = text.empty() ? path + " is empty\n"
                               : "Read " + std::to_string(text.size()) + " bytes (" +
                                     std::to_string(lines) + " lines) from " + path + "\n";
  return result;
}

TCheckResult CheckFileSystemRead(const std::string& dir, std::uint64_t megabytes) {
  TCheckResult result;
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    result.report = dir + " is not a directory\n";
    return result;
  }
  const std::uint64_t budget = std::max<std::uint64_t>(megabytes, 1) * kMiB;
  std::uint64_t bytes = 0, files = 0, skipped = 0, failed = 0;
  std::vector<char> buffer(1 << 16);
  auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(dir, options, error), end; it != end && bytes < budget;
       it.increment(error)) {
    if (error) {
      ++skipped;
      error.clear();
      continue;
    }
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      ++skipped;  // root-only files and the like
      continue;
    }
    while (bytes < budget && in) {
      const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), budget - bytes);
      in.read(buffer.data(), static_cast<std::streamsize>(want));
      bytes += static_cast<std::uint64_t>(in.gcount());
    }
    if (in.bad()) {
      ++failed;
      result.report += "Read error in " + it->path().string() + "\n";
    }
    ++files;
  }
  result.exitCode = failed == 0 && files > 0 ? 0 : 1;
  result.report += "Read " + std::to_string(bytes) + " bytes from " + std::to_string(files) +
                   " files below " + dir + " (" + std::to_string(skipped) + " not readable, " +
                   std::to_string(failed) + " read errors)\n";
  return result;
}

TCheckResult CheckI2CBuses(const std::string& devicesDir) {
  TCheckResult result;
  std::error_code error;
  std::vector<std::string> adapters;
  for (fs::directory_iterator it(devicesDir, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (entry.rfind("i2c-", 0) != 0) continue;
    std::ifstream in(it->path() / "name");
    std::string name;
    std::getline(in, name);
    adapters.push_back(entry + (name.empty() ? "" : ": " + name));
  }
  std::sort(adapters.begin(), adapters.end());
  for (const auto& adapter : adapters) result.report += adapter + "\n";
  result.exitCode = adapters.empty() ? 1 : 0;
  result.report += adapters.empty() ? "No I2C bus found in " + devicesDir + "\n"
                                    : std::to_string(adapters.size()) + " I2C buses found\n";
  return result;
}

}  // namespace NORXZPK20
