// qlpki_repogen SOURCE OUTPUT: builds an update repository from a source tree
// (see repo_generator.h). --help prints the usage (exit 0); a bad command line
// prints it on stderr (exit 2); 1 when the repository cannot be built.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/updaterepo/repo_generator.h"

namespace {

const char kUsage[] = "usage: qlpki_repogen SOURCE OUTPUT\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "qlpki_repogen: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    updaterepo::generateRepository(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
