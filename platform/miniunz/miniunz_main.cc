// miniunz: unpacks a zip archive into a directory, refusing unsafe archives.
//   miniunz [-o] [-x] ARCHIVE [-d DIR]     (-od DIR: the same as -o -d DIR)
// Without -d the archive is unpacked into the current directory. Exit status
// 0 only when every entry was checked and written (or after --help, which
// prints the usage); a bad command line prints the usage on stderr (exit 2).
#include <cstdio>
#include <string>

#include "platform/miniunz/zip_extract.h"

namespace {

const char kUsage[] = "usage: miniunz [-o] [-x] ARCHIVE [-d DIR]\n";

int usage(const char* why) {
  std::fprintf(stderr, "miniunz: %s\n%s", why, kUsage);
  return static_cast<int>(miniunz::ExtractStatus::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  std::string archive, target = ".";
  bool wantDir = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (wantDir) {
      target = arg;
      wantDir = false;
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      for (size_t k = 1; k < arg.size(); ++k) {
        if (arg[k] == 'd') wantDir = true;
        else if (arg[k] != 'o' && arg[k] != 'x') return usage(("unknown option " + arg).c_str());
      }
    } else if (archive.empty()) {
      archive = arg;
    } else {
      return usage("only one archive, and no entry names, may be given");
    }
  }
  if (wantDir) return usage("-d needs a directory");
  if (archive.empty()) return usage("no archive given");
  if (target.empty()) return usage("the directory is empty");
  miniunz::ExtractResult result = miniunz::extractZip(archive, target);
  if (result.status != miniunz::ExtractStatus::kOk) {
    std::fprintf(stderr, "miniunz: %s: %s\n", archive.c_str(), result.message.c_str());
    return static_cast<int>(result.status);
  }
  std::printf("miniunz: %zu file(s) extracted to %s\n", result.files, target.c_str());
  return 0;
}
