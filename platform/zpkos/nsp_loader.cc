// Namespace-provider modules: shared libraries named "libzpknsp_*.so" that
// sit in the program directory. Only that directory is searched, modules are
// opened by absolute path, and a file that group or others could have
// replaced is refused, because loading it would run its code as root.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

const std::string kModulePrefix = "libzpknsp_";
const std::string kModuleSuffix = ".so";

// The modules loaded so far; they stay loaded until the process ends.
struct TLoadedModules {
  std::mutex mutex;
  std::vector<std::shared_ptr<TNSPLibrary>> libraries;
};

TLoadedModules& LoadedModules() {
  static TLoadedModules* loaded = new TLoadedModules();
  return *loaded;
}

bool IsModuleName(const std::string& name) {
  return name.size() > kModulePrefix.size() + kModuleSuffix.size() &&
         name.compare(0, kModulePrefix.size(), kModulePrefix) == 0 &&
         name.compare(name.size() - kModuleSuffix.size(), kModuleSuffix.size(), kModuleSuffix) == 0;
}

}  // namespace

void* TNSPLibrary::FindSymbol(const std::string& symbol) const {
  return dlsym(handle_, symbol.c_str());
}

std::vector<std::string> TOSSpecific::FindNSPs() { return FindNSPs(GetProgramDir()); }

std::vector<std::string> TOSSpecific::FindNSPs(const std::string& dir) {
  std::vector<std::string> modules;
  if (!DirExists(dir)) return modules;
  for (const std::string& name : ListDir(dir)) {
    if (IsModuleName(name)) modules.push_back(name);
  }
  return modules;
}

std::shared_ptr<TNSPLibrary> TOSSpecific::LoadNSPLibrary(const std::string& name) {
  return LoadNSPLibrary(GetProgramDir(), name);
}

std::shared_ptr<TNSPLibrary> TOSSpecific::LoadNSPLibrary(const std::string& dir,
                                                         const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "provider module name '" + name + "'");
  }
  if (dir.empty() || dir[0] != '/') {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "provider directory must be absolute: '" + dir + "'");
  }
  const std::string path = RelocateRelativePath(dir, name);
  // The checks are made on the opened file and that same file is loaded
  // (through its descriptor), so nothing can be swapped in between; a link
  // under the module's name is refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    if (error == ELOOP) {
      throw TZPKException(TZPKStatusCode::kAccessDenied, path + " is a symbolic link");
    }
    throw TZPKException(error == ENOENT ? TZPKStatusCode::kFileNotFound
                                        : TZPKStatusCode::kAccessDenied,
                        path + ": " + std::strerror(error));
  }
  struct stat st {};
  std::string refusal;
  if (fstat(fd, &st) != 0) {
    refusal = std::string(": ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = " is not a regular file";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = " is writable by group or others";
  } else if (st.st_uid != 0 && st.st_uid != geteuid()) {
    refusal = " belongs to another user";
  }
  if (!refusal.empty()) {
    close(fd);
    throw TZPKException(TZPKStatusCode::kAccessDenied, path + refusal);
  }
  // The loader knows a library by the name it was opened with: the
  // descriptor of a loaded module stays open (modules are never unloaded),
  // so its "/proc/self/fd/N" name is never reused for another file.
  void* handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    close(fd);
    const char* reason = dlerror();
    throw TZPKException(TZPKStatusCode::kLibraryLoadFailed,
                        path + ": " + (reason != nullptr ? reason : "dlopen failed"));
  }
  TLoadedModules& loaded = LoadedModules();
  std::lock_guard<std::mutex> lock(loaded.mutex);
  for (const auto& library : loaded.libraries) {
    if (library->GetPath() == path) {
      dlclose(handle);  // the module's first dlopen keeps it loaded
      close(fd);
      return library;
    }
  }
  loaded.libraries.push_back(std::make_shared<TNSPLibrary>(name, path, handle));
  return loaded.libraries.back();
}

std::vector<std::shared_ptr<TNSPLibrary>> TOSSpecific::GetLoadedNSPLibraries() {
  TLoadedModules& loaded = LoadedModules();
  std::lock_guard<std::mutex> lock(loaded.mutex);
  return loaded.libraries;
}

}  // namespace NORXZPK20
