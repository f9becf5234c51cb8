// libFuzzer target for the command-file reader and the argument check that
// follows it. The input is the command file of an "update" run whose command
// line also holds a password. Nothing may crash or throw, and the password
// may appear in no log copy of the command line and in no error text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/configuration_model.h"

namespace {

// Holds a line end, which no word of a command file can hold (its lines are
// joined with blanks), so the file cannot spell it out itself.
constexpr std::string_view kSecret = "Pw0rd\nOfTheCommandLine";

std::string CommandFilePath() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "command_file_fuzz.XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = CommandFilePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(input.data(), 1, input.size(), file);
  std::fclose(file);

  const std::string secret(kSecret);
  const char* argv[] = {"/opt/q/qlpki_cli", "update", "--remote-password", secret.c_str(), "-c", path.c_str()};
  configurationModel config(6, argv);
  config.processControllerArguments({{"update", ""}, {"--local=", "="}, {"-l", " "}, {"-u", ""},
                                     {"--remote-password=", "="}, {"--remote-password", " "}, {"-x", ""}});
  const std::string errors = config.getErrors(false);
  config.getArgumentValues("--local");
  config.getInvalidOptions();
  if (config.getCommandLineForLog().find(secret) != std::string::npos || errors.find(secret) != std::string::npos) {
    std::fprintf(stderr, "password shown: %s\n%s\n", config.getCommandLineForLog().c_str(), errors.c_str());
    std::abort();
  }
  return 0;
}
