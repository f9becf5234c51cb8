/*
 * Open adopts a file only after its stat shows a regular file, and Read and Seek keep position_ in
 * step with the underlying file. A failure is recorded in error_, which only a successful Open
 * clears.
 */
#include "platform/zpkos/positioned_reader.h"

#include <cerrno>
#include <limits>

namespace NORXZPK20 {

int TPositionedReader::Open(TOSEnv& env, const std::string& path) {
  std::unique_ptr<TReadableFile> file;
  int error = env.OpenForRead(path, file);
  TFileInfo info;
  if (error == 0) error = file->Stat(info);
  if (error == 0 && info.type != TFileInfo::Type::kFile) error = EINVAL;
  // On failure the previously open file, its position and its size all stay in place; only error_
  // changes.
  if (error != 0) return error_ = error;
  file_ = std::move(file);
  position_ = 0;
  size_ = info.size;
  error_ = 0;
  return 0;
}

int TPositionedReader::Read(char* buffer, std::size_t size, std::size_t& done) {
  done = 0;
  if (!file_) return error_ = EBADF;
  int error = 0;
  while (done < size) {
    std::size_t piece = 0;
    error = file_->Read(buffer + done, size - done, piece);
    // A zero-byte piece means end of file; stopping there keeps a read at or past the end from
    // looping forever.
    if (error != 0 || piece == 0) break;
    done += piece;
  }
  position_ += done;
  if (error != 0) error_ = error;
  return error;
}

int TPositionedReader::SeekTarget(Origin origin, std::int64_t offset, std::uint64_t position, std::uint64_t size,
                                  std::uint64_t limit, std::uint64_t& target) {
  std::uint64_t base = 0;
  if (origin == Origin::kCurrent) base = position;
  if (origin == Origin::kEnd) base = size;
  if (base > limit) return EINVAL;
  if (offset >= 0) {
    const auto forward = static_cast<std::uint64_t>(offset);
    // Comparing with limit - base means the sum is never formed when it would exceed limit, which
    // at the 64-bit maximum would wrap around.
    if (forward > limit - base) return EINVAL;
    target = base + forward;
  } else {
    // Negated in unsigned arithmetic: the most negative offset has no positive twin.
    const std::uint64_t back = std::uint64_t{0} - static_cast<std::uint64_t>(offset);
    if (back > base) return EINVAL;
    target = base - back;
  }
  return 0;
}

int TPositionedReader::Seek(Origin origin, std::int64_t offset) {
  if (!file_) return error_ = EBADF;
  std::uint64_t target = 0;
  if (const int error = SeekTarget(origin, offset, position_, size_, std::numeric_limits<std::uint64_t>::max(), target);
      error != 0) {
    return error_ = error;
  }
  if (const int error = file_->Seek(target); error != 0) return error_ = error;
  position_ = target;
  return 0;
}

}  // namespace NORXZPK20
