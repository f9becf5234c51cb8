#include "platform/zpkos/make_directories.h"

#include <cerrno>

namespace NORXZPK20 {

namespace {

// Whether `path` is a directory: through links (`follow`) or itself.
bool IsDirectory(TOSEnv* env, const std::string& path, bool follow) {
  TFileInfo info;
  return env->Stat(path, follow, info) == 0 && info.type == TFileInfo::Type::kDirectory;
}

// Makes `path` unless it is a directory already.
int MakeOne(TOSEnv* env, const std::string& path, unsigned mode, bool follow,
            std::vector<std::string>* made) {
  if (IsDirectory(env, path, follow)) return 0;
  TFileInfo info;
  if (!follow && env->Stat(path, false, info) == 0) return ENOTDIR;  // a file or a link
  int error = env->MakeDir(path, mode);
  if (error == 0) {
    if (made != nullptr) made->push_back(path);
    return 0;
  }
  if (error == EEXIST) return IsDirectory(env, path, follow) ? 0 : ENOTDIR;
  return error;
}

}  // namespace

int MakeDirectories(TOSEnv* env, const std::string& base, const std::string& below, unsigned mode,
                    std::vector<std::string>* made, std::string& failed) {
  // Each prefix of `base` ending before a separator, then `base` itself.
  for (size_t end = base.find('/', 1);; end = base.find('/', end + 1)) {
    const std::string prefix = base.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      if (int error = MakeOne(env, prefix, mode, true, made); error != 0) {
        failed = prefix;
        return error;
      }
    }
    if (end == std::string::npos) break;
  }
  std::string path = base;
  size_t start = 0;
  while (start < below.size()) {
    size_t slash = below.find('/', start);
    if (slash == std::string::npos) slash = below.size();
    const std::string part = below.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    path += "/" + part;
    if (int error = MakeOne(env, path, mode, false, made); error != 0) {
      failed = path;
      return error;
    }
  }
  return 0;
}

}  // namespace NORXZPK20
