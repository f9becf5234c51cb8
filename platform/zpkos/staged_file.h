#pragma once
// A file written under a temporary name beside its final one and renamed
// over it once complete, so a reader of the final name finds the old file
// or the new one whole, never a part. The temporary name holds a random part
// that cannot be guessed in advance, and it is opened O_EXCL|O_NOFOLLOW, so
// nothing planted under it is written through. Operations return 0 or the
// system error number, as the OS layer does (TOSSpecific throws instead).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

struct TStagedOptions {
  unsigned mode = 0644;
  bool exactMode = true;  // false: the umask applies, as to any new file
  // The temporary name for the final `path` and a random part (16
  // hexadecimal digits); nullptr: `path` + ".tmp." + process id + "." + random,
  // with only the start of a name kept that would make it too long.
  std::string (*temporaryName)(const std::string& path, const std::string& random) = nullptr;
};

class TStagedFile {
 public:
  explicit TStagedFile(TOSEnv* env = GetOSEnv()) : env_(env) {}
  ~TStagedFile() { Discard(); }  // an uncommitted temporary file is removed
  TStagedFile(TStagedFile&& other) noexcept;
  TStagedFile& operator=(TStagedFile&&) = delete;
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  // Creates the temporary file for `path` with exactly `mode` (umask aside).
  int Create(const std::string& path, unsigned mode);
  int Create(const std::string& path, const TStagedOptions& options);
  int Append(std::string_view data);
  // Syncs the data to the disk when `sync`, and closes the file; it stays
  // under its temporary name until Commit or Discard (on a failure it is
  // removed).
  int Finish(bool sync);
  // Renames the finished file over the final name (Finish first when still
  // open). On a failure the temporary file is removed.
  int Commit(bool sync = true);
  // Closes and removes the temporary file; nothing when committed.
  void Discard();

  const std::string& path() const { return path_; }
  // The temporary name (of the last attempt when Create failed).
  const std::string& temporaryPath() const { return temp_; }

 private:
  friend int CommitTogether(const std::vector<TStagedFile*>& files, std::string& failedPath);

  TOSEnv* env_;
  std::string path_, temp_;
  std::unique_ptr<TWritableFile> file_;
  bool staged_ = false;  // a temporary file of ours exists under temp_
};

// Commits `files` in order for an extraction that must leave nothing new
// behind when it fails: no rename starts while a final name is a directory
// (EISDIR), and when a rename fails the names committed before it that did
// not exist before are removed again (a file replaced stays replaced).
// Returns 0, or the error and in `failedPath` the name that failed.
int CommitTogether(const std::vector<TStagedFile*>& files, std::string& failedPath);

}  // namespace NORXZPK20
