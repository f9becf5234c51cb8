#include "platform/zpkcimdata/zpkdiag/diag_checks.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

namespace {
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMaxMemoryMB = 4096;

// Reads an opened file to its end, or until `consume` returns false: 0 or
// the system error number of a failed read.
int ReadChunks(TReadableFile& file, std::vector<char>& buffer,
               const std::function<bool(std::string_view)>& consume) {
  for (;;) {
    std::size_t done = 0;
    if (int error = file.Read(buffer.data(), buffer.size(), done); error != 0) return error;
    if (done == 0 || !consume(std::string_view(buffer.data(), done))) return 0;
  }
}

// Walks the tree below `dir` without following links, handing each regular
// file to `visit` until it returns false; a folder that cannot be listed
// counts in `unlisted`, unless only its permission was refused.
bool VisitFiles(TOSEnv* os, const std::string& dir, std::uint64_t& unlisted,
                const std::function<bool(const std::string&)>& visit) {
  std::vector<std::string> names;
  if (int error = os->ListDir(dir, names); error != 0) {
    if (error != EACCES && error != EPERM) ++unlisted;
    return true;
  }
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    TFileInfo info;
    if (os->Stat(path, false, info) != 0) {
      ++unlisted;
    } else if (info.type == TFileInfo::Type::kDirectory) {
      if (!VisitFiles(os, path, unlisted, visit)) return false;
    } else if (info.type == TFileInfo::Type::kFile && !visit(path)) {
      return false;
    }
  }
  return true;
}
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
  std::unique_ptr<TReadableFile> in;
  if (GetOSEnv()->OpenForRead(path, in) != 0) {
    result.exitCode = 1;
    result.report = "Cannot open " + path + "\n";
    return result;
  }
  std::string text;
  std::vector<char> buffer(1 << 16);
  if (ReadChunks(*in, buffer, [&](std::string_view chunk) { return text.append(chunk), true; }) != 0) {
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
  TOSEnv* os = GetOSEnv();
  TFileInfo top;
  if (os->Stat(dir, true, top) != 0 || top.type != TFileInfo::Type::kDirectory) {
    result.report = dir + " is not a directory\n";
    return result;
  }
  const std::uint64_t budget = std::max<std::uint64_t>(megabytes, 1) * kMiB;
  std::uint64_t bytes = 0, files = 0, skipped = 0, failed = 0;
  std::vector<char> buffer(1 << 16);
  VisitFiles(os, dir, skipped, [&](const std::string& path) {
    std::unique_ptr<TReadableFile> in;
    if (os->OpenForRead(path, in) != 0) {
      ++skipped;  // root-only files and the like
      return true;
    }
    int error = ReadChunks(*in, buffer, [&](std::string_view chunk) {
      const std::uint64_t take = std::min<std::uint64_t>(chunk.size(), budget - bytes);
      bytes += take;
      return bytes < budget;
    });
    if (error != 0) {
      ++failed;
      result.report += "Read error in " + path + "\n";
    }
    ++files;
    return bytes < budget;
  });
  result.exitCode = failed == 0 && files > 0 ? 0 : 1;
  result.report += "Read " + std::to_string(bytes) + " bytes from " + std::to_string(files) +
                   " files below " + dir + " (" + std::to_string(skipped) + " not readable, " +
                   std::to_string(failed) + " read errors)\n";
  return result;
}

TCheckResult CheckI2CBuses(const std::string& devicesDir) {
  TCheckResult result;
  TOSEnv* os = GetOSEnv();
  std::vector<std::string> entries, adapters;
  os->ListDir(devicesDir, entries);
  std::vector<char> buffer(4096);
  for (const std::string& entry : entries) {
    if (entry.rfind("i2c-", 0) != 0) continue;
    std::string name;  // the first line of the adapter's name file
    std::unique_ptr<TReadableFile> in;
    if (os->OpenForRead(devicesDir + "/" + entry + "/name", in) == 0) {
      ReadChunks(*in, buffer, [&](std::string_view chunk) {
        name.append(chunk.substr(0, chunk.find('\n')));
        return chunk.find('\n') == std::string_view::npos;
      });
    }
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
