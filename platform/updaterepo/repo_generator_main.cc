// qlpki_repogen --key PRIVATE.pem SOURCE OUTPUT: builds an update repository
// from a source tree (see repo_generator.h) and signs it with the key.
// --unsigned instead of --key writes no signatures (for tests). --help prints
// the usage (exit 0); a bad command line prints it on stderr (exit 2); 1 when
// the repository cannot be built.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/updaterepo/repo_generator.h"

namespace {

const char kUsage[] =
    "usage: qlpki_repogen --key PRIVATE.pem SOURCE OUTPUT\n"
    "       qlpki_repogen --unsigned SOURCE OUTPUT\n";

}  // namespace

int main(int argc, char** argv) {
  std::string key;
  bool unsignedWanted = false;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--key" && i + 1 < argc) {
      key = argv[++i];
    } else if (arg == "--unsigned") {
      unsignedWanted = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "qlpki_repogen: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2 || key.empty() == !unsignedWanted) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    updaterepo::generateRepository(operands[0], operands[1], key);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
