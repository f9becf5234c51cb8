#pragma once
// An exclusive lock between processes on a lock file: held from a successful
// TryAcquire until the object is destroyed or the process ends (a crash or a
// kill frees it too). The file is opened without following a link and is
// not inherited by started programs.

#include <memory>
#include <string>

namespace NORXZPK20 {

class TExclusiveLock {
 public:
  ~TExclusiveLock();
  TExclusiveLock(const TExclusiveLock&) = delete;
  TExclusiveLock& operator=(const TExclusiveLock&) = delete;

  // The lock, or none with `busy` true when another process holds it, or
  // none with `busy` false and `error` set when the file cannot be used.
  static std::unique_ptr<TExclusiveLock> TryAcquire(const std::string& path, bool& busy,
                                                    std::string& error);

 private:
  explicit TExclusiveLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace NORXZPK20
