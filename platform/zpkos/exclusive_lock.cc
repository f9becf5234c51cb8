/*
 * Takes an exclusive flock on a lock file and keeps its descriptor open, so the destructor's close
 * is what releases the lock.
 */
#include "platform/zpkos/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NORXZPK20 {

TExclusiveLock::~TExclusiveLock() { close(fd_); }

std::unique_ptr<TExclusiveLock> TExclusiveLock::TryAcquire(const std::string& path, bool& busy,
                                                           std::string& error) {
  busy = false;
  // O_NOFOLLOW makes a symbolic link at `path` fail the open instead of locking its target.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Directories, FIFOs and other non-regular files are refused, and the descriptor is closed.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    close(fd);
    return nullptr;
  }
  int result;
  // A signal that interrupts flock only causes a retry; LOCK_NB keeps the call from waiting for a
  // holder.
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Only EWOULDBLOCK means the lock is held elsewhere; any other error leaves busy false.
    busy = errno == EWOULDBLOCK;
    error = path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<TExclusiveLock>(new TExclusiveLock(fd));
}

}  // namespace NORXZPK20
