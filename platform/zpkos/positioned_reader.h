#pragma once
// A file opened for reading that keeps its own position and size, for the
// I/O layers that archive libraries call (they ask where they are and seek
// from the end). Only a regular file opens: a FIFO or a device under an
// archive's name would block the reader or never end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

class TPositionedReader {
 public:
  enum class Origin { kStart, kCurrent, kEnd };

  // 0, or the error number of the open or of its stat; EINVAL when `path`
  // is not a regular file.
  int Open(TOSEnv& env, const std::string& path);

  // Reads until `size` bytes or the end of the file; `done` says how many
  // came. 0, or the error number of the read that failed (also kept in
  // LastError()); the bytes before it still count in `done`.
  int Read(char* buffer, std::size_t size, std::size_t& done);

  // 0, or EINVAL for a target before the start or past what 64 bits hold
  // (the position is then unchanged), or the seek's error number.
  int Seek(Origin origin, std::int64_t offset);

  // Where a seek from `origin` by `offset` lands for a reader at `position`
  // in a file of `size`: 0 and `target`, or EINVAL before the start or past
  // `limit`. For layers that keep a position of their own over the reader.
  static int SeekTarget(Origin origin, std::int64_t offset, std::uint64_t position, std::uint64_t size,
                        std::uint64_t limit, std::uint64_t& target);

  std::uint64_t Position() const { return position_; }
  std::uint64_t Size() const { return size_; }  // as it was at the open
  int LastError() const { return error_; }      // of the last failed operation, 0 when none

 private:
  std::unique_ptr<TReadableFile> file_;
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace NORXZPK20
