// qlpki_repogen SOURCE OUTPUT: builds an update repository from a source tree
// (see repo_generator.h).
#include <cstdio>
#include <exception>

#include "platform/updaterepo/repo_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE OUTPUT\n", argv[0]);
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
