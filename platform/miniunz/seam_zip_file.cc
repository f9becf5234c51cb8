#include "platform/miniunz/seam_zip_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/positioned_reader.h"

namespace miniunz {
namespace {

using NORXZPK20::TPositionedReader;

// The archive as minizip reads it: minizip reads every header field with a
// call of its own (one byte, two, four), so small reads are served from a
// window of the file read ahead, and a read of a window or more goes to the
// file directly. The position is minizip's; the reader's may be ahead.
class TZipStream {
 public:
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  int Open(const char* path) { return reader_.Open(*NORXZPK20::GetOSEnv(), path); }

  std::size_t Read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
        const std::size_t at = static_cast<std::size_t>(position_ - windowStart_);
        const std::size_t piece = std::min(size - done, windowLength_ - at);
        std::memcpy(buffer + done, window_.get() + at, piece);
        done += piece;
        position_ += piece;
        continue;
      }
      if (!MoveReaderTo(position_)) break;
      if (size - done >= kWindowBytes) {
        std::size_t got = 0;
        (void)reader_.Read(buffer + done, size - done, got);
        done += got;
        position_ += got;
        break;  // the whole rest, or the end of the file, or a failure
      }
      if (!window_) window_ = std::make_unique_for_overwrite<char[]>(kWindowBytes);
      // Bytes read before a failure are still handed over; the next read reports it.
      (void)reader_.Read(window_.get(), kWindowBytes, windowLength_);
      windowStart_ = position_;
      if (windowLength_ == 0) break;  // the end of the file, or a failure
    }
    return done;
  }

  // As TPositionedReader::Seek, from minizip's position.
  int Seek(TPositionedReader::Origin origin, std::int64_t offset) {
    if (!MoveReaderTo(position_)) return reader_.LastError();
    if (int error = reader_.Seek(origin, offset); error != 0) return error;
    position_ = reader_.Position();
    return 0;
  }

  std::uint64_t Position() const { return position_; }
  int LastError() const { return reader_.LastError(); }

 private:
  bool MoveReaderTo(std::uint64_t position) {
    if (reader_.Position() == position) return true;
    return reader_.Seek(TPositionedReader::Origin::kStart, static_cast<std::int64_t>(position)) == 0;
  }

  TPositionedReader reader_;
  std::uint64_t position_ = 0;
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
