/*
 * Installs a self-extracting package that holds a cabinet after its start. findPattern locates the
 * signature, and extractCabinet copies everything from there into "<package>.cab" with the stored
 * directory names masked. It then extracts the cabinet and flattenDirectory pulls every file up
 * into the target directory. install picks a configuration file by sub-type and architecture and
 * runs its matchCmdLine command in that directory. extract must run first, since getSubtype and
 * runConfiguredCommand read the directory it records.
 */
#include "deployment/nkw_package_installer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/configuration_model.h"
#include "platform/cabinet/cabinet.h"
#include "platform/zpkos/os_env.h"
#include "platform/text/command_line_words.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::GetOSEnv;
using NORXZPK20::TFileInfo;
using NORXZPK20::TOSSpecific;
using NORXZPK20::Trim;
using NORXZPK20::TReadableFile;
using NORXZPK20::TWritableFile;
using NORXZPK20::TWriteOptions;
using NORXZPK20::TZPKException;

namespace {

// The installer's own messages go to standard output, beside the console.
void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir + TOSSpecific::kFileSeparator + name;
}

bool IsDirectory(const std::string& path) {
  TFileInfo info;
  return GetOSEnv()->Stat(path, false, info) == 0 && info.type == TFileInfo::Type::kDirectory;
}

bool IsRegularFile(const std::string& path) {
  TFileInfo info;
  return GetOSEnv()->Stat(path, false, info) == 0 && info.type == TFileInfo::Type::kFile;
}

}  // namespace

NKWPackageInstaller::NKWPackageInstaller(const std::string& path) : path(path) {}

NKWPackageInstaller::NKWPackageInstaller(const std::string& path, const std::vector<std::string>& params,
                                         configurationModel* config, ChildEnvironment environment)
    : path(Trim(path, " \t")), params(params), config(config), environment(std::move(environment)) {}

bool NKWPackageInstaller::isNKWPackage() const {
  // Offset 0 means the file is itself a cabinet, and -1 or -2 mean absent or unreadable, so only a
  // positive offset marks a package.
  return findPattern(Trim(path, " \t"), kSignature, sizeof kSignature) > 0;
}

std::int64_t NKWPackageInstaller::findPattern(const std::string& path, const char* pattern, int length) {
  if (length <= 0) return -1;
  const size_t n = static_cast<size_t>(length);
  // The last n-1 bytes before each chunk are kept, so a match that
  // straddles a chunk boundary is found like any other.
  std::string carry;
  std::int64_t chunkStart = 0;  // file offset of the current chunk
  std::int64_t found = -1;
  try {
    TOSSpecific::ReadFileChunks(path, static_cast<size_t>(kChunkSize), [&](std::string_view chunk) {
      // Example with the 8-byte signature: carry holds the 7 bytes before the chunk. A match
      // starting 3 bytes before the chunk sits at boundary index 4, so found = chunkStart - 7 + 4
      // = chunkStart - 3.
      if (!carry.empty()) {
        std::string boundary = carry;
        boundary.append(chunk.data(), std::min(chunk.size(), n - 1));
        if (const void* at = memmem(boundary.data(), boundary.size(), pattern, n)) {
          found = chunkStart - static_cast<std::int64_t>(carry.size()) +
                  (static_cast<const char*>(at) - boundary.data());
          return false;
        }
      }
      if (const void* at = memmem(chunk.data(), chunk.size(), pattern, n)) {
        found = chunkStart + (static_cast<const char*>(at) - chunk.data());
        return false;
      }
      // carry keeps the last n-1 bytes read so far. A chunk shorter than n-1 is appended to the
      // old carry, and the front is then trimmed back to n-1.
      if (chunk.size() >= n - 1) {
        carry.assign(chunk.data() + chunk.size() - (n - 1), n - 1);
      } else {
        carry.append(chunk.data(), chunk.size());
        carry.erase(0, carry.size() > n - 1 ? carry.size() - (n - 1) : 0);
      }
      chunkStart += static_cast<std::int64_t>(chunk.size());
      return true;
    });
  } catch (const TZPKException&) {
    Say("Failed to open file: " + path + "\n");
    return -2;
  }
  return found;
}

bool NKWPackageInstaller::extract(const std::string& dir) {
  directory = dir;
  // A directory left by an earlier run would mix its files into this one.
  try {
    TOSSpecific::RemoveTree(directory);
  } catch (const TZPKException&) {
  }
  std::int64_t offset = findPattern(path, kSignature, sizeof kSignature);
  // 0 is rejected like -1 and -2, so a file that starts with the signature is not extracted.
  if (offset <= 0) return false;
  return extractCabinet(path, directory, offset) == 0;
}

int NKWPackageInstaller::extractCabinet(const std::string& packagePath, const std::string& dir,
                                        std::int64_t offset) {
  std::unique_ptr<TReadableFile> package;
  // The package is opened only to check that it can be read, and is closed again before the copy
  // reads it through ReadFileChunks.
  if (GetOSEnv()->OpenForRead(packagePath, package) != 0) {
    Say("Failed open " + packagePath + "...\n");
    return -1;
  }
  const std::string cabinetPath = packagePath + ".cab";
  std::unique_ptr<TWritableFile> cabinet;
  TWriteOptions options;
  options.noFollow = true;
  if (GetOSEnv()->OpenForWrite(cabinetPath, options, cabinet) != 0) {
    Say("Failed create cab file ...\n");
    return -1;
  }
  package.reset();
  bool copied = true;
  std::string chunk;
  try {
    TOSSpecific::ReadFileChunks(packagePath, static_cast<size_t>(kChunkSize), [&](std::string_view piece) {
      chunk.assign(piece.data(), piece.size());
      // Reading starts at the signature offset, so the first chunk begins with the cabinet header
      // and is the one masked; maskCabinetNames leaves other chunks as they are.
      maskCabinetNames(chunk.data(), static_cast<std::int64_t>(chunk.size()));
      copied = cabinet->Append(chunk) == 0;
      return copied;
    }, static_cast<std::uint64_t>(offset));
  } catch (const TZPKException&) {
    copied = false;
  }
  // A failed Close also counts as a failed copy, and the cabinet is then not extracted.
  if (cabinet->Close() != 0) copied = false;
  if (!copied) {
    Say("Failed create cab file ...\n");
    return -1;
  }

  if (!IsDirectory(dir)) {
    try {
      TOSSpecific::CreateDirectories(dir);
    } catch (const TZPKException&) {
    }
  }
  NORXZPK20::TCabinetExtraction extraction = NORXZPK20::ExtractCabinet(cabinetPath, dir);
  int status = extraction.ok ? 0 : 1;
  if (status != 0) {
    Say("Failed to extract CAB file: " + cabinetPath + "\n");
    if (config != nullptr) {
      config->log(1, "NKWPackageInstaller::extractCabinet() : " + extraction.error);
    }
  }
  // Flattening runs even after a failed extraction, on whatever files were written.
  flattenDirectory(dir, dir);
  return status;
}

void NKWPackageInstaller::maskCabinetNames(char* chunk, std::int64_t length) {
  // Needs 30 bytes, covering the 16-bit little-endian file count at offsets 28-29 of the cabinet
  // header. The 5-byte memcmp also requires a zero byte after "MSCF".
  if (length < 30 || std::memcmp(chunk, "MSCF", 5) != 0) return;
  int count = static_cast<unsigned char>(chunk[28]) | (static_cast<unsigned char>(chunk[29]) << 8);
  std::int64_t i = 0;
  while (i + 2 < length) {
    // A name is taken to start at a "\" that follows a zero byte and precedes a byte below 0x80.
    // It runs to the next zero byte or to the end of the chunk.
    if (chunk[i] != 0 || chunk[i + 1] != '\\' || static_cast<unsigned char>(chunk[i + 2]) >= 0x80) {
      ++i;
      continue;
    }
    const std::int64_t start = i + 1;
    const void* zero = std::memchr(chunk + start, 0, static_cast<size_t>(length - start));
    const std::int64_t end = zero ? static_cast<const char*>(zero) - chunk : length;
    maskCabinetName(chunk, std::string(chunk + start, static_cast<size_t>(end - start)), start);
    i = end + 1;
    // At most the header's file count of names are masked, and the scan also ends at the end of
    // the chunk.
    if (--count == 0) break;
  }
}

void NKWPackageInstaller::maskCabinetName(char* chunk, const std::string& name, std::int64_t position) {
  const size_t last = name.rfind('\\');
  if (last == std::string::npos || last == 0) return;  // fewer than two backslashes
  // Example: "\dir\sub\a.exe" has its last "\" at index 8, so indices 1..7 become "A", giving
  // "\AAAAAAA\a.exe". The length stays the same, so no other byte of the cabinet moves.
  for (size_t k = 1; k < last; ++k) chunk[position + static_cast<std::int64_t>(k)] = 'A';
}

void NKWPackageInstaller::flattenDirectory(const std::string& dir, const std::string& root) {
  std::vector<std::string> names;
  try {
    names = TOSSpecific::ListDir(dir);
  } catch (const TZPKException&) {
    return;
  }
  for (const std::string& name : names) {
    const std::string entry = Join(dir, name);
    if (IsDirectory(entry)) {
      // The recursion keeps the same root, so files at any depth are copied straight into root
      // before their directory is removed. Files already in root are left alone.
      flattenDirectory(entry, root);
      try {
        TOSSpecific::RemoveTree(entry);
      } catch (const TZPKException&) {
      }
    } else if (dir != root && IsRegularFile(entry)) {
      bool ok = false;
      try {
        ok = TOSSpecific::CopyFile(entry, Join(root, name));
      } catch (const TZPKException&) {
      }
      if (!ok) Say("Failed to copy file: " + entry + "\n");
    }
  }
}

int NKWPackageInstaller::getSubtype() const {
  auto has = [this](const char* name) { return TOSSpecific::FileExists(Join(directory, name)); };
  // The checks run in this order, so a directory holding both batch files is sub-type 1 whatever
  // else it contains.
  if (has("xd.bat") && has("x.bat")) return 1;
  if (has("fenlock.cfg") && has("kelpra.exe")) {
    return has("fenlock64.cfg") && has("kelpra64.exe") ? 2 : 3;
  }
  return -1;
}

int NKWPackageInstaller::install(std::string& output) {
  // Without a configuration model the architecture is 0, which matches none of the cases below, so
  // install returns kNotSupported.
  const int architecture = config != nullptr ? config->getArchitecture() : 0;
  const int subtype = getSubtype();
  if (subtype == 1 && (architecture == 1 || architecture == 2)) {
    output = "package type not supported";
    if (config != nullptr) config->log(4, path + " is NKW Package subtype 1, use legacy update");
    return kNotSupported;
  }
  if (architecture == 1 && (subtype == 2 || subtype == 3)) return runConfiguredCommand(output, "fenlock.cfg");
  if (architecture == 2 && subtype == 2) return runConfiguredCommand(output, "fenlock64.cfg");
  if (architecture == 2 && subtype == 3) return runConfiguredCommand(output, "fenlock.cfg");
  // Nothing to run for this sub-type and architecture: the package runs as
  // a plain process instead of being counted as installed.
  output = "package type not supported";
  if (config != nullptr) {
    config->log(4, path + " is NKW Package subtype " + std::to_string(subtype) +
                       " with no configured command for architecture " + std::to_string(architecture) +
                       ", use legacy update");
  }
  return kNotSupported;
}

int NKWPackageInstaller::runConfiguredCommand(std::string& output, const std::string& configFile) {
  const std::string configPath = Join(directory, configFile);
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader(configPath, false);
  } catch (const TZPKException&) {
    output = "Configuration file not found for NKW package: " + path;
    if (config != nullptr) config->log(4, output);
    return kCommandNotFound;
  }
  std::string command;
  bool found = false;
  for (const std::string& line : NORXZPK20::SplitLines(text)) {
    // Lines containing ";" are skipped. From matchCmdLine = "setup.exe -q", the text between the
    // first and last quote, setup.exe -q, becomes the command.
    if (line.find("matchCmdLine") == std::string::npos || line.find(';') != std::string::npos) continue;
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first != std::string::npos && last != first) {
      command = line.substr(first + 1, last - first - 1);
      found = true;
    }
    break;  // the first such line decides, also when it holds no quoted command
  }
  if (!found) {
    if (config != nullptr) config->log(4, "'matchCmdLine' not found in package configuration file for" + path);
    output = "'matchCmdLine' not found in package configuration file for " + path;
    return kCommandNotFound;
  }

  std::vector<std::string> arguments = params;
  // A first parameter containing "-s" or "-S" is dropped, but only when at least one other
  // parameter follows it.
  if (arguments.size() > 1 &&
      (arguments[0].find("-s") != std::string::npos || arguments[0].find("-S") != std::string::npos)) {
    arguments.erase(arguments.begin());
  }
  // The configured command is a command line: its program and its own
  // arguments, each a word of its own, come before the update's parameters.
  std::vector<std::string> words = NORXZPK20::SplitCommandLineWords(command);
  const std::string program = words.empty() ? std::string() : words.front();
  // Example: command "setup.exe -q" with params {"-s", "/x"} runs program setup.exe with arguments
  // {"-q", "/x"}. An empty command leaves the program empty.
  if (!words.empty()) arguments.insert(arguments.begin(), words.begin() + 1, words.end());
  // The command runs in the extraction directory; the process's own
  // directory stays where it is (the console thread runs meanwhile).
  UpdateProcessResult run = RunUpdateProcess(program, arguments, environment, directory);
  output = run.output;
  // A process that never started gives kCommandNotFound, so the caller runs the package itself;
  // otherwise the exit code is passed back.
  return run.started ? run.exitCode : kCommandNotFound;
}

void NKWPackageInstaller::cleanup() {
  try {
    // directory is empty when extract never ran, and removal is then skipped; errors from
    // RemoveTree are ignored.
    if (!directory.empty()) TOSSpecific::RemoveTree(directory);
  } catch (const TZPKException&) {
  }
  TOSSpecific::DeleteFile(path + ".cab");
}
