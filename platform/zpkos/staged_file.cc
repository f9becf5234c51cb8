#include "platform/zpkos/staged_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

namespace NORXZPK20 {

namespace {

// 64 bits that another user cannot guess, as 16 hexadecimal digits, so
// names of temporary files cannot be planted in advance.
std::string RandomPart() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  static const char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string part(16, '0');
  for (char& c : part) {
    c = kDigits[value & 15];
    value >>= 4;
  }
  return part;
}

// The longest name of one directory entry (NAME_MAX of the Linux file systems).
constexpr std::size_t kMaxNameBytes = 255;

std::string BesideName(const std::string& path, const std::string& random) {
  const std::string suffix = ".tmp." + std::to_string(getpid()) + "." + random;
  // A final name near the limit keeps only its start in the temporary one,
  // which would be too long to create otherwise; the random part keeps it apart.
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t keep = kMaxNameBytes - suffix.size();
  if (path.size() - nameStart > keep) return path.substr(0, nameStart + keep) + suffix;
  return path + suffix;
}

}  // namespace

TStagedFile::TStagedFile(TStagedFile&& other) noexcept
    : env_(other.env_),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      file_(std::move(other.file_)),
      staged_(std::exchange(other.staged_, false)) {}

int TStagedFile::Create(const std::string& path, unsigned mode) {
  TStagedOptions options;
  options.mode = mode;
  return Create(path, options);
}

int TStagedFile::Create(const std::string& path, const TStagedOptions& staged) {
  Discard();
  path_ = path;
  TWriteOptions options;
  options.exclusive = true;
  options.noFollow = true;
  options.mode = staged.mode;
  auto nameOf = staged.temporaryName != nullptr ? staged.temporaryName : BesideName;
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = nameOf(path, RandomPart());
    error = env_->OpenForWrite(temp_, options, file_);
    if (error == 0) {
      staged_ = true;
      // The umask may have taken bits away; an exact mode is put back.
      if (int modeError = staged.exactMode ? file_->SetMode(staged.mode) : 0; modeError != 0) {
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

int CommitTogether(const std::vector<TStagedFile*>& files, std::string& failedPath) {
  std::vector<bool> existed(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    TFileInfo info;
    existed[i] = files[i]->env_->Stat(files[i]->path(), false, info) == 0;
    if (existed[i] && info.type == TFileInfo::Type::kDirectory) {
      failedPath = files[i]->path();
      return EISDIR;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (int error = files[i]->Commit(false); error != 0) {
      failedPath = files[i]->path();
      // What was there before is replaced already and stays replaced; a new
      // name goes again (a name stored twice is found gone the second time).
      for (size_t done = 0; done < i; ++done) {
        if (!existed[done]) files[done]->env_->Unlink(files[done]->path());
      }
      return error;
    }
  }
  return 0;
}

}  // namespace NORXZPK20
