#include "platform/miniunz/seam_zip_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/positioned_reader.h"

namespace miniunz {
namespace {

using NORXZPK20::TPositionedReader;

// The archive as minizip reads it. minizip reads every header field with a
// call of its own (one byte, two, four) and seeks for each extra field, and
// a broken header can make it read on at the end of the file for every
// field it claims: so small reads are served from a window of the file read
// ahead, a read of a window or more goes to the file directly, seeks only
// move minizip's position, and nothing is asked of the file at or past the
// end it had when opened.
class TZipStream {
 public:
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  int Open(const char* path) { return reader_.Open(*NORXZPK20::GetOSEnv(), path); }

  std::size_t Read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size && position_ < reader_.Size()) {
      if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
        const std::size_t at = static_cast<std::size_t>(position_ - windowStart_);
        const std::size_t piece = std::min(size - done, windowLength_ - at);
        std::memcpy(buffer + done, window_.get() + at, piece);
        done += piece;
        position_ += piece;
        continue;
      }
      if (!MoveReaderTo(position_)) break;
      std::size_t got = 0;
      if (size - done >= kWindowBytes) {
        (void)reader_.Read(buffer + done, size - done, got);
        done += got;
        position_ += got;
      } else {
        if (!window_) window_ = std::make_unique_for_overwrite<char[]>(kWindowBytes);
        // Bytes read before a failure are still handed over; the next read reports it.
        (void)reader_.Read(window_.get(), kWindowBytes, got);
        windowStart_ = position_;
        windowLength_ = got;
      }
      if (got == 0) break;  // the file ended early, or a failure (LastError)
    }
    return done;
  }

  // As TPositionedReader::Seek: EINVAL for a target before the start or
  // past what 64 bits hold.
  int Seek(TPositionedReader::Origin origin, std::int64_t offset) {
    std::uint64_t target = 0;
    if (const int error = TPositionedReader::SeekTarget(origin, offset, position_, reader_.Size(), kMaxPosition, target);
        error != 0) {
      return error_ = error;
    }
    position_ = target;
    return 0;
  }

  std::uint64_t Position() const { return position_; }
  int LastError() const { return error_ != 0 ? error_ : reader_.LastError(); }

 private:
  static constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::int64_t>::max();

  bool MoveReaderTo(std::uint64_t position) {
    if (reader_.Position() == position) return true;
    return reader_.Seek(TPositionedReader::Origin::kStart, static_cast<std::int64_t>(position)) == 0;
  }

  TPositionedReader reader_;
  std::uint64_t position_ = 0;  // minizip's; at most kMaxPosition
  int error_ = 0;               // of the last refused seek
  std::unique_ptr<char[]> window_;  // windowLength_ bytes of the file from windowStart_
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

TZipStream* streamOf(voidpf stream) { return static_cast<TZipStream*>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* path, int mode) {
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  auto stream = std::make_unique<TZipStream>();
  if (stream->Open(static_cast<const char*>(path)) != 0) return nullptr;
  return stream.release();
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
  // A short count is how minizip learns of a failure; it asks fileError why.
  return static_cast<uLong>(streamOf(stream)->Read(static_cast<char*>(buffer), size));
}

uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return streamOf(stream)->Position(); }

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  TPositionedReader::Origin from = TPositionedReader::Origin::kStart;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: from = TPositionedReader::Origin::kStart; break;
    case ZLIB_FILEFUNC_SEEK_CUR: from = TPositionedReader::Origin::kCurrent; break;
    case ZLIB_FILEFUNC_SEEK_END: from = TPositionedReader::Origin::kEnd; break;
    default: return -1;
  }
  // minizip only seeks forward; an offset beyond what a signed one holds is no place in a file.
  if (offset > static_cast<ZPOS64_T>(std::numeric_limits<std::int64_t>::max())) return -1;
  return streamOf(stream)->Seek(from, static_cast<std::int64_t>(offset)) == 0 ? 0 : -1;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
  delete streamOf(stream);
  return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return streamOf(stream)->LastError(); }

}  // namespace

zlib_filefunc64_def seamFileFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openFile;
  functions.zread_file = readFile;
  functions.zwrite_file = writeFile;
  functions.ztell64_file = tellFile;
  functions.zseek64_file = seekFile;
  functions.zclose_file = closeFile;
  functions.zerror_file = fileError;
  functions.opaque = nullptr;
  return functions;
}

}  // namespace miniunz
