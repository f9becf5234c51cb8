#include "platform/miniunz/seam_zip_file.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/positioned_reader.h"

namespace miniunz {
namespace {

using NORXZPK20::TPositionedReader;

TPositionedReader* readerOf(voidpf stream) { return static_cast<TPositionedReader*>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* path, int mode) {
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  auto reader = std::make_unique<TPositionedReader>();
  if (reader->Open(*NORXZPK20::GetOSEnv(), static_cast<const char*>(path)) != 0) return nullptr;
  return reader.release();
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
  // A short count is how minizip learns of a failure; it asks fileError why.
  std::size_t done = 0;
  (void)readerOf(stream)->Read(static_cast<char*>(buffer), size, done);
  return static_cast<uLong>(done);
}

uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return readerOf(stream)->Position(); }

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
  return readerOf(stream)->Seek(from, static_cast<std::int64_t>(offset)) == 0 ? 0 : -1;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
  delete readerOf(stream);
  return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return readerOf(stream)->LastError(); }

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
