/*
 * Keeps a whole file tree in one map from normalized absolute path to shared node, so the
 * descendants of a directory are the keys that share its prefix and sort together right after it.
 * Every operation but construction takes the recursive mutex, turns its path into a key through
 * Resolve, which follows symbolic links by looking up their keys in the map, and then uses Find.
 * Creation checks the parent with ParentIsDir and gets nodes from NewNode, which hands out inode
 * numbers. Opened files hold the node itself rather than its path, so they keep working after the
 * name is unlinked or renamed and see each other's writes at once. AddFile and AddSymlink call
 * AddDir while holding the mutex, which its recursion allows.
 */
#include "platform/zpkos/memory_os_env.h"

#include <cerrno>

namespace NORXZPK20 {

// One entry of the tree; its path lives only in the map key, so Rename moves it without touching
// the node.
struct TMemoryOSEnv::TNode {
  enum Type { kFile, kDir, kLink };
  int type = kFile;
  std::string content;  // file data, or the target of a link
  unsigned mode = 0644;
  // Set once by NewNode and kept through Rename, so together with device 1 it identifies the node
  // for TFileInfo::IsSameFile.
  std::uint64_t inode = 0;
};

namespace {

// Taken off the modes given to OpenForWrite and MakeDir (0666 becomes 0644, 0777 becomes 0755);
// the Add set-up calls keep their mode as given.
constexpr unsigned kUmask = 022;

// Splits a path into components by its text alone: empty parts and "." are dropped, and ".." drops
// the part before it but never goes above the root, so "/a/./b/../c//" gives {a, c}. Links are not
// consulted, so in Resolve a ".." after a link name cancels the name, not its target.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs once more when start equals the size, so a path ending in "/" still leaves the loop
  // through the npos break.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Builds the key of the first `count` parts, "/" for none; Resolve names prefixes with it, e.g.
// {a, b, c} with 2 gives "/a/b".
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

// Expects an absolute key: "/a/b" gives "/a", and both "/a" and "/" give "/".
std::string ParentOf(const std::string& resolved) {
  size_t slash = resolved.rfind('/');
  return slash == 0 ? "/" : resolved.substr(0, slash);
}

// Strict descendant test: "/a/b" is below "/a", while "/a" and "/ab" are not; below the root is
// every other key.
bool IsBelow(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

// The entries below `dir` are contiguous from here ("/a-b" sorts between
// "/a" and "/a/b", so the search starts at "/a/").
template <typename Map>
auto BelowBegin(Map& nodes, const std::string& dir) {
  return dir == "/" ? nodes.upper_bound(dir) : nodes.lower_bound(dir + "/");
}

}  // namespace

// What Stat of an opened file reports; every file belongs to root.
int StatNode(TMemoryOSEnv* env, const TMemoryOSEnv::TNode& node, TFileInfo& info) {
  // Takes the mutex of the environment because the node is shared with the tree and with other
  // open files.
  std::lock_guard<std::recursive_mutex> lock(env->mutex_);
  // A link never reaches here, since opening either follows it or refuses it; unlike
  // TMemoryOSEnv::Stat, fields not set here keep what `info` already held.
  info.type = node.type == TMemoryOSEnv::TNode::kDir ? TFileInfo::Type::kDirectory
                                                     : TFileInfo::Type::kFile;
  info.size = node.content.size();
  info.mode = node.mode;
  info.owner = 0;
  info.device = 1;
  info.inode = node.inode;
  return 0;
}

// Reads the shared node at its own offset, so readers of one file move independently and see
// appends made after they opened it.
class TMemoryReadableFile : public TReadableFile {
 public:
  TMemoryReadableFile(TMemoryOSEnv* env, std::shared_ptr<TMemoryOSEnv::TNode> node)
      : env_(env), node_(std::move(node)) {}
  int Read(char* buffer, std::size_t size, std::size_t& done) override {
    std::lock_guard<std::recursive_mutex> lock(env_->mutex_);
    if (node_->type == TMemoryOSEnv::TNode::kDir) return EISDIR;
    done = 0;
    // The guard matters because std::string::copy throws out_of_range for a position past the end,
    // which Seek allows; such a read gives 0 bytes.
    if (offset_ < node_->content.size()) {
      done = node_->content.copy(buffer, size, offset_);
      offset_ += done;
    }
    return 0;
  }
  int Seek(std::uint64_t offset) override {
    std::lock_guard<std::recursive_mutex> lock(env_->mutex_);
    if (node_->type == TMemoryOSEnv::TNode::kDir) return EISDIR;
    // Any offset is accepted; reads beyond the end give 0 bytes through the guard in Read.
    offset_ = static_cast<std::size_t>(offset);
    return 0;
  }
  int Stat(TFileInfo& info) override { return StatNode(env_, *node_, info); }

 private:
  TMemoryOSEnv* env_;
  std::shared_ptr<TMemoryOSEnv::TNode> node_;
  std::size_t offset_ = 0;
};

// Writes straight into the shared node, so GetContent and open readers see data at once; after
// Close, Append and Sync give EBADF while SetMode and Stat still work.
class TMemoryWritableFile : public TWritableFile {
 public:
  TMemoryWritableFile(TMemoryOSEnv* env, std::shared_ptr<TMemoryOSEnv::TNode> node)
      : env_(env), node_(std::move(node)) {}
  int Append(std::string_view data) override {
    std::lock_guard<std::recursive_mutex> lock(env_->mutex_);
    if (closed_) return EBADF;
    node_->content.append(data);
    return 0;
  }
  int SetMode(unsigned mode) override {
    std::lock_guard<std::recursive_mutex> lock(env_->mutex_);
    node_->mode = mode & 07777;
    return 0;
  }
  int Stat(TFileInfo& info) override { return StatNode(env_, *node_, info); }
  int Sync() override { return closed_ ? EBADF : 0; }
  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    return 0;
  }

 private:
  TMemoryOSEnv* env_;
  std::shared_ptr<TMemoryOSEnv::TNode> node_;
  bool closed_ = false;
};

// The root is the only node made here, with inode 2 because numbering starts at 2; RemoveDir and
// RemoveTree refuse to remove it.
TMemoryOSEnv::TMemoryOSEnv(TOSEnv* target) : TOSEnvWrapper(target) {
  nodes_["/"] = NewNode(TNode::kDir, 0755);
}

TMemoryOSEnv::~TMemoryOSEnv() = default;

std::shared_ptr<TMemoryOSEnv::TNode> TMemoryOSEnv::NewNode(int type, unsigned mode) {
  auto node = std::make_shared<TNode>();
  node->type = type;
  node->mode = mode & 07777;
  node->inode = nextInode_++;
  return node;
}

std::shared_ptr<TMemoryOSEnv::TNode> TMemoryOSEnv::Find(const std::string& resolved) {
  auto it = nodes_.find(resolved);
  return it == nodes_.end() ? nullptr : it->second;
}

// Resolves links in every directory part, and in the last part when asked.
int TMemoryOSEnv::Resolve(const std::string& path, bool followLast, std::string& resolved) {
  if (path.empty()) return ENOENT;
  // Relative paths are read against cwd_, which SetCurrentDir stores already resolved.
  std::vector<std::string> parts = Split(path[0] == '/' ? path : cwd_ + "/" + path);
  int hops = 0;
  // Walks the prefixes from the top: every part but the last must exist as a directory, while the
  // last may be missing so that callers can create it.
  for (size_t i = 0; i < parts.size();) {
    const std::string here = Join(parts, i + 1);
    std::shared_ptr<TNode> node = Find(here);
    const bool last = i + 1 == parts.size();
    if (node && node->type == TNode::kLink && (!last || followLast)) {
      // Counts every link followed during the whole walk, so a link to itself ends with ELOOP on
      // its 41st visit.
      if (++hops > 40) return ELOOP;
      if (node->content.empty()) return ENOENT;
      // A relative target is read from the link's directory: with "/x/l" -> "../y", the path
      // "/x/l/c" becomes "/x/../y" plus {c}, which Split makes {y, c}.
      std::string base = node->content[0] == '/' ? node->content
                                                 : Join(parts, i) + "/" + node->content;
      std::vector<std::string> rest(parts.begin() + static_cast<long>(i) + 1, parts.end());
      parts = Split(base);
      parts.insert(parts.end(), rest.begin(), rest.end());
      i = 0;  // the link's target may itself run through links
      continue;
    }
    if (!last) {
      if (!node) return ENOENT;
      if (node->type != TNode::kDir) return ENOTDIR;
    }
    ++i;
  }
  // Every part of the key is now free of links, except the last one when followLast is false.
  resolved = Join(parts, parts.size());
  return 0;
}

int TMemoryOSEnv::Lookup(const std::string& path, bool followLast, std::string& resolved,
                         std::shared_ptr<TNode>& node) {
  if (int error = Resolve(path, followLast, resolved); error != 0) return error;
  node = Find(resolved);
  return node ? 0 : ENOENT;
}

int TMemoryOSEnv::ParentIsDir(const std::string& resolved) {
  std::shared_ptr<TNode> parent = Find(ParentOf(resolved));
  if (!parent) return ENOENT;
  return parent->type == TNode::kDir ? 0 : ENOTDIR;
}

// Creates each missing prefix as a 0755 directory without following links; a prefix that already
// exists, of any type, is left as it is.
void TMemoryOSEnv::AddDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> parts = Split(path[0] == '/' ? path : cwd_ + "/" + path);
  for (size_t i = 1; i <= parts.size(); ++i) {
    std::string prefix = Join(parts, i);
    if (!Find(prefix)) nodes_[prefix] = NewNode(TNode::kDir, 0755);
  }
}

void TMemoryOSEnv::AddFile(const std::string& path, const std::string& content, unsigned mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> parts = Split(path[0] == '/' ? path : cwd_ + "/" + path);
  if (parts.empty()) return;
  AddDir(Join(parts, parts.size() - 1));
  // Replaces whatever entry was at the path with a fresh node and inode; files opened earlier keep
  // the old node.
  auto node = NewNode(TNode::kFile, mode);
  node->content = content;
  nodes_[Join(parts, parts.size())] = node;
}

void TMemoryOSEnv::AddSymlink(const std::string& path, const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> parts = Split(path[0] == '/' ? path : cwd_ + "/" + path);
  if (parts.empty()) return;
  AddDir(Join(parts, parts.size() - 1));
  // The target is stored as given and may be relative or missing; it is read only when Resolve
  // follows the link.
  auto node = NewNode(TNode::kLink, 0777);
  node->content = target;
  nodes_[Join(parts, parts.size())] = node;
}

std::optional<std::string> TMemoryOSEnv::GetContent(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  // A directory and a dangling link both give nullopt, the latter through the ENOENT of Lookup.
  if (Lookup(path, true, resolved, node) != 0 || node->type != TNode::kFile) return std::nullopt;
  return node->content;
}

std::optional<unsigned> TMemoryOSEnv::GetMode(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  if (Lookup(path, true, resolved, node) != 0) return std::nullopt;
  return node->mode;
}

std::vector<std::string> TMemoryOSEnv::ListAll() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> paths;
  // The map keeps keys in byte order, so "/a-b" comes before "/a/b".
  for (const auto& [path, node] : nodes_) {
    if (path != "/") paths.push_back(path);
  }
  return paths;
}

int TMemoryOSEnv::Stat(const std::string& path, bool followLinks, TFileInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  if (int error = Resolve(path, followLinks, resolved); error != 0) return error;
  std::shared_ptr<TNode> node = Find(resolved);
  if (!node) return ENOENT;
  // Cleared first, so owner and modifiedSeconds read 0 for every node.
  info = TFileInfo{};
  info.type = node->type == TNode::kDir    ? TFileInfo::Type::kDirectory
              : node->type == TNode::kLink ? TFileInfo::Type::kSymlink
                                           : TFileInfo::Type::kFile;
  // For a link that is not followed, the size is the length of its target text.
  info.size = node->content.size();
  info.mode = node->mode;
  info.device = 1;
  info.inode = node->inode;
  return 0;
}

int TMemoryOSEnv::OpenForRead(const std::string& path, std::unique_ptr<TReadableFile>& file) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  if (int error = Lookup(path, true, resolved, node); error != 0) return error;
  file = std::make_unique<TMemoryReadableFile>(this, node);
  return 0;
}

int TMemoryOSEnv::OpenForWrite(const std::string& path, const TWriteOptions& options,
                               std::unique_ptr<TWritableFile>& file) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  // O_EXCL never follows a link in the last part: the name itself exists.
  const bool followLast = !options.noFollow && !options.exclusive;
  if (int error = Resolve(path, followLast, resolved); error != 0) return error;
  std::shared_ptr<TNode> node = Find(resolved);
  if (node) {
    // Exclusive creation fails on any existing name, even a link whose target is missing.
    if (options.exclusive) return EEXIST;
    // Reachable only with noFollow, since otherwise Resolve has already followed the link.
    if (node->type == TNode::kLink) return ELOOP;
    if (node->type == TNode::kDir) return EISDIR;
    // An existing file keeps its mode and inode; without append it is emptied, and readers already
    // open see the empty content.
    if (!options.append) node->content.clear();
  } else {
    if (int error = ParentIsDir(resolved); error != 0) return error;
    // A missing name, including the missing target of a followed link, becomes a new file at that
    // key.
    node = NewNode(TNode::kFile, options.mode & ~kUmask);
    nodes_[resolved] = node;
  }
  file = std::make_unique<TMemoryWritableFile>(this, node);
  return 0;
}

int TMemoryOSEnv::MakeDir(const std::string& path, unsigned mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  // The last part is not followed, so a link standing at the path gives EEXIST.
  if (int error = Resolve(path, false, resolved); error != 0) return error;
  if (Find(resolved)) return EEXIST;
  if (int error = ParentIsDir(resolved); error != 0) return error;
  nodes_[resolved] = NewNode(TNode::kDir, mode & ~kUmask);
  return 0;
}

int TMemoryOSEnv::RemoveDir(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  if (int error = Lookup(path, false, resolved, node); error != 0) return error;
  if (node->type != TNode::kDir) return ENOTDIR;
  if (resolved == "/") return EBUSY;
  auto next = BelowBegin(nodes_, resolved);
  // Only the first key after the directory needs checking, because all of its descendants sort
  // together from there.
  if (next != nodes_.end() && IsBelow(next->first, resolved)) return ENOTEMPTY;
  nodes_.erase(resolved);
  return 0;
}

int TMemoryOSEnv::Unlink(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  // The last part is not followed, so a link is removed itself; open files keep their node after
  // the name is gone.
  if (int error = Lookup(path, false, resolved, node); error != 0) return error;
  if (node->type == TNode::kDir) return EISDIR;
  nodes_.erase(resolved);
  return 0;
}

int TMemoryOSEnv::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string source, target;
  if (int error = Resolve(from, false, source); error != 0) return error;
  if (int error = Resolve(to, false, target); error != 0) return error;
  std::shared_ptr<TNode> node = Find(source);
  if (!node) return ENOENT;
  if (int error = ParentIsDir(target); error != 0) return error;
  if (source == target) return 0;
  // Moving a directory into itself, e.g. "/a" to "/a/b", is refused; IsBelow is strict, so "/a" to
  // "/ab" is allowed.
  if (IsBelow(target, source)) return EINVAL;
  if (std::shared_ptr<TNode> existing = Find(target)) {
    if (existing->type == TNode::kDir && node->type != TNode::kDir) return EISDIR;
    if (existing->type != TNode::kDir && node->type == TNode::kDir) return ENOTDIR;
    if (existing->type == TNode::kDir) {
      auto next = BelowBegin(nodes_, target);
      if (next != nodes_.end() && IsBelow(next->first, target)) return ENOTEMPTY;
    }
  }
  std::vector<std::pair<std::string, std::shared_ptr<TNode>>> moved{{target, node}};
  nodes_.erase(source);
  for (auto it = BelowBegin(nodes_, source); it != nodes_.end() && IsBelow(it->first, source);) {
    // Each descendant keeps its tail under the new name, e.g. "/a/x/y" moved from "/a" to "/b"
    // becomes "/b/x/y".
    moved.emplace_back(target + it->first.substr(source.size()), it->second);
    it = nodes_.erase(it);
  }
  if (std::shared_ptr<TNode> existing = Find(target); existing && existing->type == TNode::kDir) {
    nodes_.erase(target);
  }
  // An existing target, a file or an empty directory, ends up replaced by the moved node.
  for (auto& [path, moving] : moved) nodes_[path] = moving;
  return 0;
}

int TMemoryOSEnv::ListDir(const std::string& dir, std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  if (int error = Lookup(dir, true, resolved, node); error != 0) return error;
  if (node->type != TNode::kDir) return ENOTDIR;
  names.clear();
  for (auto it = BelowBegin(nodes_, resolved); it != nodes_.end() && IsBelow(it->first, resolved);
       ++it) {
    // Every descendant is visited but only direct children are named: for "/a", the keys "/a/b",
    // "/a/b/c" and "/a/d" give b and d.
    std::string rest = it->first.substr(resolved == "/" ? 1 : resolved.size() + 1);
    if (rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return 0;
}

int TMemoryOSEnv::RemoveTree(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  // A missing entry or a missing parent counts as removed; the last part is not followed, so a
  // link goes and its target stays.
  if (int error = Resolve(path, false, resolved); error != 0) return error == ENOENT ? 0 : error;
  if (resolved == "/") return EINVAL;
  for (auto it = BelowBegin(nodes_, resolved); it != nodes_.end() && IsBelow(it->first, resolved);) {
    it = nodes_.erase(it);
  }
  nodes_.erase(resolved);
  return 0;
}

int TMemoryOSEnv::GetCurrentDir(std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  dir = cwd_;
  return 0;
}

int TMemoryOSEnv::SetCurrentDir(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string resolved;
  std::shared_ptr<TNode> node;
  if (int error = Lookup(dir, true, resolved, node); error != 0) return error;
  if (node->type != TNode::kDir) return ENOTDIR;
  // The resolved key is stored, so later relative paths do not run through the links of `dir`
  // again.
  cwd_ = resolved;
  return 0;
}

}  // namespace NORXZPK20
