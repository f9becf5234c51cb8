#pragma once
// Fails chosen file operations for tests of failure paths: a copy whose
// write hits a full disk, a rename that is refused, a sync that fails.
// Operations that are not failed go to `target` (the real system or a
// TMemoryOSEnv). A failed Close still releases the file, as close(2) does.

#include <mutex>
#include <string>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

class TFaultInjectionEnv : public TOSEnvWrapper {
 public:
  enum class Op {
    kOpenRead, kRead, kOpenWrite, kWrite, kSetMode, kSync, kClose,
    kMakeDir, kRemoveDir, kUnlink, kRename, kListDir, kRemoveTree,
  };

  explicit TFaultInjectionEnv(TOSEnv* target = TOSEnv::Posix());

  // Fails `op` with `error` on paths that contain `pathPart` ("" matches
  // every path; a rename matches on either name), `times` times (-1: always).
  void Fail(Op op, std::string pathPart, int error, int times = -1);
  void Clear();
  // How many operations failed by injection so far.
  int InjectedCount();

  int OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) override;
  int OpenForWrite(const std::string& path, const TWriteOptions& options,
                   std::unique_ptr<TWritableFile>& file) override;
  int MakeDir(const std::string& path, unsigned mode) override;
  int RemoveDir(const std::string& path) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int ListDir(const std::string& dir, std::vector<std::string>& names) override;
  int RemoveTree(const std::string& path) override;

  // The injected error for `op` on `path`, or 0; counts the failure.
  int Check(Op op, const std::string& path, const std::string& otherPath = "");

 private:
  struct TFault {
    Op op;
    std::string pathPart;
    int error;
    int times;
  };
  std::mutex mutex_;
  std::vector<TFault> faults_;
  int injected_ = 0;
};

}  // namespace NORXZPK20
