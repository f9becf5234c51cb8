// A program for the crash-report tests: enables the report in a directory and
// then ends the way its first argument says.
//   crash_child <how> <directory> [application name]
//   how: segv (a real invalid access), abort, throw (std::runtime_error),
//        throw-int, exit (ends normally), planted-segv (segv under umask 000
//        after planting a link to <directory>victim under the temporary name
//        that an earlier report used, <report>.tmp.<pid>)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "framework/minidumper.h"

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string how = argv[1];
  std::unique_ptr<MiniDumper> name;
  if (argc > 3) name = std::make_unique<MiniDumper>(argv[3]);
  MiniDumper::enable(argv[2]);

  if (how == "planted-segv") {
    umask(0);
    const std::string dir = argv[2];
    const std::string link = dir + "ZPK_Core.dmp.tmp." + std::to_string(getpid());
    if (symlink((dir + "victim").c_str(), link.c_str()) != 0) return 102;
  }
  if (how == "segv" || how == "planted-segv") {
    // An address the compiler cannot see, aligned and not null, so the
    // sanitizers let the access happen and the processor faults.
    auto* target = reinterpret_cast<volatile int*>(std::strtoul("16", nullptr, 10));
    *target = 1;
  } else if (how == "abort") {
    std::abort();
  } else if (how == "throw") {
    throw std::runtime_error("disk on fire");
  } else if (how == "throw-int") {
    throw 42;
  } else if (how == "exit") {
    std::puts("done");
    return 0;
  }
  return 101;
}
