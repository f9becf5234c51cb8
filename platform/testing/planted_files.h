#pragma once
// What another user plants in a directory that anyone may write: a child
// process running as user nobody (uid and gid 65534) makes each entry, so
// owner and creation are real. Needs root. Test code only.

#include <string>
#include <sys/types.h>

class SharedDirectory {
 public:
  static constexpr uid_t kNobody = 65534;

  // Makes `path` (and gives it mode 01777, as /tmp has) inside `root`, an
  // existing directory of the test that is opened for traversal by others.
  SharedDirectory(const std::string& root, const std::string& name);

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Each is made by nobody; false when that failed.
  bool plantFile(const std::string& name, const std::string& content, mode_t mode = 0644) const;
  bool plantLink(const std::string& name, const std::string& target) const;
  bool plantDir(const std::string& name) const;

 private:
  std::string path_;
};
