// miniunz: unpacks a zip archive into a directory, refusing unsafe archives.
//   miniunz [-o] [-x] ARCHIVE [-d DIR]     (-od DIR: the same as -o -d DIR)
// Without -d the archive is unpacked into the current directory. Exit status
// 0 only when every entry was checked and written.
#include <cstdio>
#include <string>

#include "platform/miniunz/zip_extract.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "miniunz: %s\nusage: miniunz [-o] [-x] ARCHIVE [-d DIR]\n", why);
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
