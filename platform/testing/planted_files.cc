/*
 * Creates entries in a shared directory as user nobody, so that tests see entries made and owned
 * by another user. Each plant method builds the path in the parent and hands a small action to
 * asNobody. asNobody runs the action in a forked child that switches to nobody's group and user,
 * and reports success only through the child's exit status.
 */
#include "platform/testing/planted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Runs `action` in a child process as nobody; true when it returned true.
bool asNobody(const std::function<bool()>& action) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group is set first: after setuid the process no longer has the privilege to change it.
    if (setgid(SharedDirectory::kNobody) != 0 || setuid(SharedDirectory::kNobody) != 0) _exit(2);
    _exit(action() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SharedDirectory::SharedDirectory(const std::string& root, const std::string& name) : path_(root + "/" + name) {
  struct stat st {};
  // Adds execute for others to root so that nobody can traverse it; the other mode bits are kept.
  if (stat(root.c_str(), &st) == 0) chmod(root.c_str(), (st.st_mode & 07777) | 0001);
  mkdir(path_.c_str(), 0755);
  // chmod after mkdir, because mkdir's mode is reduced by the umask.
  chmod(path_.c_str(), 01777);
}

bool SharedDirectory::plantFile(const std::string& name, const std::string& content, mode_t mode) const {
  const std::string path = *this / name;
  return asNobody([&] {
    // O_EXCL makes planting fail when the name exists already, even as a symlink.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) return false;
    bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // fchmod sets the full mode, which the umask had reduced in open.
    return fchmod(fd, mode) == 0 && close(fd) == 0 && written;
  });
}

bool SharedDirectory::plantLink(const std::string& name, const std::string& target) const {
  const std::string path = *this / name;
  return asNobody([&] { return symlink(target.c_str(), path.c_str()) == 0; });
}

bool SharedDirectory::plantDir(const std::string& name) const {
  const std::string path = *this / name;
  return asNobody([&] { return mkdir(path.c_str(), 0755) == 0; });
}
