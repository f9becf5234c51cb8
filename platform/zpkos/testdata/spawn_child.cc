// A program for the process tests. Its first argument says what to do:
//   args A B ...   print each further argument on its own line
//   exit N         exit with code N
//   bytes N        write N bytes of 'x' to stdout (and one line to stderr)
//   sleep S        sleep S seconds, then print "woke"
//   env NAME       print the value of NAME
//   pwd            print the working directory
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  std::string verb = argv[1];
  if (verb == "args") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
  }
  if (verb == "exit" && argc > 2) return std::atoi(argv[2]);
  if (verb == "bytes" && argc > 2) {
    long n = std::atol(argv[2]);
    std::string chunk(8192, 'x');
    while (n > 0) {
      long part = n < 8192 ? n : 8192;
      std::fwrite(chunk.data(), 1, static_cast<size_t>(part), stdout);
      n -= part;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "done\n");
    return 0;
  }
  if (verb == "sleep" && argc > 2) {
    sleep(static_cast<unsigned>(std::atoi(argv[2])));
    std::printf("woke\n");
    return 0;
  }
  if (verb == "env" && argc > 2) {
    const char* value = std::getenv(argv[2]);
    std::printf("%s\n", value != nullptr ? value : "(unset)");
    return 0;
  }
  if (verb == "pwd") {
    char dir[4096];
    if (getcwd(dir, sizeof dir) == nullptr) return 101;
    std::printf("%s\n", dir);
    return 0;
  }
  return 100;
}
