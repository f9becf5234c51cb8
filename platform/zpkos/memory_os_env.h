#pragma once
// An in-memory file system for tests: every file and directory operation of
// TOSEnv works on a tree held in memory (paths absolute or relative to its
// own current directory, "/" at the start); processes, time and environment
// variables are forwarded to `target`. Files, directories and symbolic
// links; the umask is 022; there are no permission checks (root).

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

class TMemoryOSEnv : public TOSEnvWrapper {
 public:
  explicit TMemoryOSEnv(TOSEnv* target = TOSEnv::Posix());
  ~TMemoryOSEnv() override;

  // Set-up: parents are created as needed.
  void AddFile(const std::string& path, const std::string& content, unsigned mode = 0644);
  void AddDir(const std::string& path);
  void AddSymlink(const std::string& path, const std::string& target);
  // Inspection (links followed): nullopt when there is no such file.
  std::optional<std::string> GetContent(const std::string& path);
  std::optional<unsigned> GetMode(const std::string& path);
  // Every path in the tree, sorted ("/" itself left out).
  std::vector<std::string> ListAll();

  int Stat(const std::string& path, bool followLinks, TFileInfo& info) override;
  int OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) override;
  int OpenForWrite(const std::string& path, const TWriteOptions& options,
                   std::unique_ptr<TWritableFile>& file) override;
  int MakeDir(const std::string& path, unsigned mode) override;
  int RemoveDir(const std::string& path) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int ListDir(const std::string& dir, std::vector<std::string>& names) override;
  int RemoveTree(const std::string& path) override;
  int GetCurrentDir(std::string& dir) override;
  int SetCurrentDir(const std::string& dir) override;

  struct TNode;

 private:
  int Resolve(const std::string& path, bool followLast, std::string& resolved);
  std::shared_ptr<TNode> Find(const std::string& resolved);
  // Resolve, then Find; ENOENT when nothing is there.
  int Lookup(const std::string& path, bool followLast, std::string& resolved,
             std::shared_ptr<TNode>& node);
  int ParentIsDir(const std::string& resolved);
  std::shared_ptr<TNode> NewNode(int type, unsigned mode);

  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<TNode>> nodes_;  // by absolute path
  std::string cwd_ = "/";
  std::uint64_t nextInode_ = 2;
  friend class TMemoryReadableFile;
  friend class TMemoryWritableFile;
  friend int StatNode(TMemoryOSEnv* env, const TNode& node, TFileInfo& info);
};

}  // namespace NORXZPK20
