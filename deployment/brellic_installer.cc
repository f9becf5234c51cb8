/*
 * Recognises a Brellic package by adding the 32-bit little-endian words of its last 16 or 20 bytes
 * and comparing the sum with the file size. It then installs the package by starting the installer
 * program chosen from the package's generation and the configured architecture. install gets the
 * generation from getVersion and the architecture from configurationModel. RunUpdateProcess starts
 * the program with the trimmed package path first and the stored parameters after it.
 */
#include "deployment/brellic_installer.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "framework/configuration_model.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::Trim;
using NORXZPK20::TZPKException;

namespace {

void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int getBrellicPkgTypeID(const std::string& path, int type) {
  std::uint64_t size = 0;
  try {
    if (!TOSSpecific::FileExists(path)) {
      Say("getBrellicPkgTypeID::Failed to open file " + path + "\n");
      return 0;
    }
    size = TOSSpecific::GetFileSize(path);
  } catch (const TZPKException&) {
    Say("getBrellicPkgTypeID::Failed reading Package file stat infomation.\n");
    return 0;
  }
  // This check comes after the file tests, so an existing file with an unknown type returns 0 and
  // prints no message.
  if (type != 4 && type != 5) return 0;
  const std::uint64_t trailer = type == 4 ? 16 : 20;
  if (size < trailer) {
    Say("getBrellicPkgTypeID::Failed seeking to Package Dir structure.\n");
    return 0;
  }
  std::string bytes;
  try {
    // Reads the last trailer bytes of the file. The callback asks for more pieces until trailer
    // bytes are gathered. A read failure empties bytes, so the size check below reports it.
    TOSSpecific::ReadFileChunks(path, static_cast<size_t>(trailer), [&](std::string_view piece) {
      bytes.append(piece);
      return bytes.size() < trailer;
    }, size - trailer);
  } catch (const TZPKException&) {
    bytes.clear();
  }
  if (bytes.size() != trailer) {
    Say("getBrellicPkgTypeID::Failed reading Package Dir structure data.\n");
    return 0;
  }
  // Starting from the trailer's length counts the trailer itself. A 100-byte body with sizes 99,
  // 1, 0, 0 gives 16 + 100 = 116, the file size. Wraparound counts too: 0xffffffff and 41 in a
  // 56-byte file also give 56.
  std::uint32_t sum = static_cast<std::uint32_t>(trailer);  // 32-bit arithmetic, as the format sums
  for (size_t i = 0; i < trailer; i += 4) {
    std::uint32_t value = 0;
    // The unsigned char cast stops bytes of 0x80 and above from sign-extending into the upper
    // bits.
    for (size_t b = 0; b < 4; ++b) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
    sum += value;
  }
  return sum == size ? type : 0;
}

int getBrellicPackageType(const std::string& path) {
  // A file whose last 16 and last 20 bytes both add up to its size counts as type 4. A missing
  // file is reported once by each of the two calls.
  if (getBrellicPkgTypeID(path, 4) == 4) return 4;
  return getBrellicPkgTypeID(path, 5);
}

BrellicInstaller::BrellicInstaller(const std::string& path) : path(path) {}

BrellicInstaller::BrellicInstaller(const std::string& path, const std::vector<std::string>& params,
                                   configurationModel* config, ChildEnvironment environment)
    : path(path), params(params), config(config), environment(std::move(environment)) {}

bool BrellicInstaller::isBrellicPackage() const {
  return getBrellicPackageType(Trim(path, " \t")) != 0;
}

int BrellicInstaller::getVersion() const {
  switch (getBrellicPackageType(Trim(path, " \t"))) {
    case 4: return 1;
    case 5: return 2;
    default: return -1;
  }
}

std::string BrellicInstaller::installerProgram(int generation, int architecture) {
  if (generation == 1 && architecture == 1) return "BrellicInstaller1X_X32.exe";
  if (generation == 1 && architecture == 2) return "BrellicInstaller1X_X64.exe";
  if (generation == 2 && architecture == 1) return "BrellicInstaller2X_X32.exe";
  if (generation == 2 && architecture == 2) return "BrellicInstaller2X_X64.exe";
  return "";
}

int BrellicInstaller::install(std::string& output) {
  const int architecture = config != nullptr ? config->getArchitecture() : 0;
  // Trimming here, as getVersion also does, keeps a trailing blank in the stored path out of both
  // the type test and the installer's arguments.
  std::vector<std::string> arguments{Trim(path, " \t")};
  arguments.insert(arguments.end(), params.begin(), params.end());
  const std::string program = installerProgram(getVersion(), architecture);
  if (program.empty()) {
    output = "no Brellic installer program for this package generation and architecture";
    return -1;
  }
  UpdateProcessResult run = RunUpdateProcess(program, arguments, environment);
  output = run.output;
  return run.started ? run.exitCode : -1;
}
