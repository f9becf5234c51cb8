/*
 * Wraps an OS environment so tests can make chosen file operations fail. Each overridden operation
 * calls Check first and returns an injected error without reaching the target. Files it opens are
 * wrapped, so their reads, writes, mode changes, syncs and closes are checked against the same
 * fault list under the path they were opened with. Faults are tried in the order Fail added them,
 * and the first match with failures left wins. One mutex guards the fault list and the count, so
 * Fail, Clear and Check may run on different threads.
 */
#include "platform/zpkos/fault_injection_env.h"

namespace NORXZPK20 {

namespace {

class TFaultyReadableFile : public TReadableFile {
 public:
  TFaultyReadableFile(TFaultInjectionEnv* env, std::string path,
                      std::unique_ptr<TReadableFile> file)
      : env_(env), path_(std::move(path)), file_(std::move(file)) {}
  int Read(char* buffer, std::size_t size, std::size_t& done) override {
    // Read and Seek are both checked as kRead, so one read fault fails either call.
    if (int error = env_->Check(TFaultInjectionEnv::Op::kRead, path_)) return error;
    return file_->Read(buffer, size, done);
  }
  int Seek(std::uint64_t offset) override {
    if (int error = env_->Check(TFaultInjectionEnv::Op::kRead, path_)) return error;
    return file_->Seek(offset);
  }
  // Stat is never failed by injection and always reaches the wrapped file.
  int Stat(TFileInfo& info) override { return file_->Stat(info); }

 private:
  TFaultInjectionEnv* env_;
  std::string path_;
  std::unique_ptr<TReadableFile> file_;
};

class TFaultyWritableFile : public TWritableFile {
 public:
  TFaultyWritableFile(TFaultInjectionEnv* env, std::string path,
                      std::unique_ptr<TWritableFile> file)
      : env_(env), path_(std::move(path)), file_(std::move(file)) {}
  int Append(std::string_view data) override {
    if (int error = env_->Check(TFaultInjectionEnv::Op::kWrite, path_)) return error;
    return file_->Append(data);
  }
  int SetMode(unsigned mode) override {
    if (int error = env_->Check(TFaultInjectionEnv::Op::kSetMode, path_)) return error;
    return file_->SetMode(mode);
  }
  int Stat(TFileInfo& info) override { return file_->Stat(info); }
  int Sync() override {
    if (int error = env_->Check(TFaultInjectionEnv::Op::kSync, path_)) return error;
    return file_->Sync();
  }
  int Close() override {
    // The real close runs before the check, so the file is released even when a failure is
    // injected. An injected error then replaces the real result.
    int result = file_->Close();
    if (int error = env_->Check(TFaultInjectionEnv::Op::kClose, path_)) return error;
    return result;
  }

 private:
  TFaultInjectionEnv* env_;
  std::string path_;
  std::unique_ptr<TWritableFile> file_;
};

}  // namespace

TFaultInjectionEnv::TFaultInjectionEnv(TOSEnv* target) : TOSEnvWrapper(target) {}

void TFaultInjectionEnv::Fail(Op op, std::string pathPart, int error, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(TFault{op, std::move(pathPart), error, times});
}

void TFaultInjectionEnv::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

int TFaultInjectionEnv::InjectedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_;
}

int TFaultInjectionEnv::Check(Op op, const std::string& path, const std::string& otherPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TFault& fault : faults_) {
    // A fault whose count has reached zero is used up and skipped, though it stays in the list
    // until Clear.
    if (fault.op != op || fault.times == 0) continue;
    // An empty pathPart matches every path, since find("") returns 0. otherPath is non-empty only
    // for Rename, which matches on either name.
    if (path.find(fault.pathPart) == std::string::npos &&
        (otherPath.empty() || otherPath.find(fault.pathPart) == std::string::npos)) {
      continue;
    }
    // A negative count never runs down; with times 2, the first two matching calls fail and later
    // ones go through.
    if (fault.times > 0) --fault.times;
    ++injected_;
    return fault.error;
  }
  return 0;
}

int TFaultInjectionEnv::OpenForRead(const std::string& path,
                                    std::unique_ptr<TReadableFile>& file) {
  // The check comes before the target is called, so an injected open failure leaves the target
  // untouched. Only a successful open is wrapped.
  if (int error = Check(Op::kOpenRead, path)) return error;
  std::unique_ptr<TReadableFile> inner;
  if (int error = target()->OpenForRead(path, inner)) return error;
  file = std::make_unique<TFaultyReadableFile>(this, path, std::move(inner));
  return 0;
}

int TFaultInjectionEnv::OpenForWrite(const std::string& path, const TWriteOptions& options,
                                     std::unique_ptr<TWritableFile>& file) {
  if (int error = Check(Op::kOpenWrite, path)) return error;
  std::unique_ptr<TWritableFile> inner;
  if (int error = target()->OpenForWrite(path, options, inner)) return error;
  file = std::make_unique<TFaultyWritableFile>(this, path, std::move(inner));
  return 0;
}

int TFaultInjectionEnv::MakeDir(const std::string& path, unsigned mode) {
  if (int error = Check(Op::kMakeDir, path)) return error;
  return target()->MakeDir(path, mode);
}

int TFaultInjectionEnv::RemoveDir(const std::string& path) {
  if (int error = Check(Op::kRemoveDir, path)) return error;
  return target()->RemoveDir(path);
}

int TFaultInjectionEnv::Unlink(const std::string& path) {
  if (int error = Check(Op::kUnlink, path)) return error;
  return target()->Unlink(path);
}

int TFaultInjectionEnv::Rename(const std::string& from, const std::string& to) {
  // The destination is passed as otherPath so a fault on either name fails the rename.
  if (int error = Check(Op::kRename, from, to)) return error;
  return target()->Rename(from, to);
}

int TFaultInjectionEnv::ListDir(const std::string& dir, std::vector<std::string>& names) {
  if (int error = Check(Op::kListDir, dir)) return error;
  return target()->ListDir(dir, names);
}

int TFaultInjectionEnv::RemoveTree(const std::string& path) {
  if (int error = Check(Op::kRemoveTree, path)) return error;
  return target()->RemoveTree(path);
}

}  // namespace NORXZPK20
