#include "platform/zpkos/staged_file.h"

#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

namespace NORXZPK20 {

namespace {

// Twelve characters that another user cannot guess, so names of temporary
// files cannot be planted in advance (as mkstemp picks them).
std::string RandomSuffix() {
  static const char kCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::string suffix(12, ' ');
  for (char& c : suffix) c = kCharacters[pick(generator)];
  return suffix;
}

}  // namespace

TStagedFile::TStagedFile(TStagedFile&& other) noexcept
    : env_(other.env_),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      staged_(std::exchange(other.staged_, false)) {}

int TStagedFile::Create(const std::string& path, unsigned mode) {
  Discard();
  path_ = path;
  TWriteOptions options;
  options.exclusive = true;
  options.noFollow = true;
  options.mode = mode;
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = path + ".tmp." + std::to_string(getpid()) + "." + RandomSuffix();
    error = env_->OpenForWrite(temp_, options, file_);
    if (error == 0) {
      staged_ = true;
      // The umask may have taken bits away; the caller's mode is exact.
      if (int modeError = file_->SetMode(mode); modeError != 0) {
        Discard();
        return modeError;
      }
      return 0;
    }
    if (error != EEXIST) break;
  }
  return error;
}

int TStagedFile::Append(std::string_view data) {
  if (!file_) return EBADF;
  return file_->Append(data);
}

int TStagedFile::Finish(bool sync) {
  if (!file_) return staged_ ? 0 : EBADF;
  int error = sync ? file_->Sync() : 0;
  int closeError = file_->Close();  // always, so no descriptor is left behind
  file_.reset();
  if (error == 0) error = closeError;
  if (error != 0) Discard();
  return error;
}

int TStagedFile::Commit(bool sync) {
  int error = Finish(sync);
  if (error == 0) error = env_->Rename(temp_, path_);
  if (error != 0) {
    Discard();
    return error;
  }
  staged_ = false;
  return 0;
}

void TStagedFile::Discard() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
  if (staged_) {
    env_->Unlink(temp_);
    staged_ = false;
  }
}

}  // namespace NORXZPK20
