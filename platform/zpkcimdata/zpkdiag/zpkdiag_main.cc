// The diagnostic test program of the shipped test list. Every check only
// reads; the exit code is 0 passed, 1 failed, 2 could not run.
//   zpkdiag memory MB | proc FILE | fsread DIR MB | i2c DEVICES_DIR
#include <iostream>
#include <string>
#include <vector>

#include "platform/zpkcimdata/zpkdiag/diag_checks.h"

namespace {

bool ToCount(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = std::stoull(text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace NORXZPK20;
  std::vector<std::string> args(argv + 1, argv + argc);
  TCheckResult result;
  std::uint64_t count = 0;
  if (args.size() == 2 && args[0] == "memory" && ToCount(args[1], count)) {
    result = CheckMemory(count);
  } else if (args.size() == 2 && args[0] == "proc") {
    result = CheckReadableFile(args[1]);
  } else if (args.size() == 3 && args[0] == "fsread" && ToCount(args[2], count)) {
    result = CheckFileSystemRead(args[1], count);
  } else if (args.size() == 2 && args[0] == "i2c") {
    result = CheckI2CBuses(args[1]);
  } else {
    std::cerr << "usage: zpkdiag memory MB | proc FILE | fsread DIR MB | i2c DEVICES_DIR\n";
    return 2;
  }
  std::cout << result.report << std::flush;
  return result.exitCode;
}
