// qlpki_repogen --key PRIVATE.pem SOURCE OUTPUT: builds an update repository
// from a source tree (see repo_generator.h) and signs it with the key.
// --unsigned instead of --key writes no signatures (for tests).
#include <cstdio>
#include <exception>
#include <string>

#include "platform/updaterepo/repo_generator.h"

int main(int argc, char** argv) {
  std::string key;
  bool unsignedWanted = false;
  int next = 1;
  if (argc == 5 && std::string(argv[1]) == "--key") {
    key = argv[2];
    next = 3;
  } else if (argc == 4 && std::string(argv[1]) == "--unsigned") {
    unsignedWanted = true;
    next = 2;
  }
  if (next == 1 || (key.empty() && !unsignedWanted)) {
    std::fprintf(stderr, "usage: %s --key PRIVATE.pem SOURCE OUTPUT\n       %s --unsigned SOURCE OUTPUT\n", argv[0],
                 argv[0]);
    return 2;
  }
  try {
    updaterepo::generateRepository(argv[next], argv[next + 1], key);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
