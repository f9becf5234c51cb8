#include "platform/miniunz/seam_zip_file.h"

#include <cstdint>
#include <memory>

#include "platform/zpkos/os_env.h"

namespace miniunz {
namespace {

using NORXZPK20::TFileInfo;
using NORXZPK20::TReadableFile;

struct SeamStream {
  std::unique_ptr<TReadableFile> file;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  int error = 0;  // the last failed operation's error number
};

SeamStream* streamOf(voidpf stream) { return static_cast<SeamStream*>(stream); }

voidpf ZCALLBACK openFile(voidpf, const void* path, int mode) {
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  auto stream = std::make_unique<SeamStream>();
  if (NORXZPK20::GetOSEnv()->OpenForRead(static_cast<const char*>(path), stream->file) != 0) {
    return nullptr;
  }
  TFileInfo info;
  if (stream->file->Stat(info) != 0 || info.type != TFileInfo::Type::kFile) return nullptr;
  stream->size = info.size;
  return stream.release();
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
  SeamStream* s = streamOf(stream);
  uLong total = 0;
  while (total < size) {
    std::size_t done = 0;
    s->error = s->file->Read(static_cast<char*>(buffer) + total, size - total, done);
    if (s->error != 0 || done == 0) break;
    total += done;
  }
  s->position += total;
  return total;
}

uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return streamOf(stream)->position; }

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  SeamStream* s = streamOf(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
  }
  const std::uint64_t target = base + offset;
  if (target < base) return -1;  // wrapped
  s->error = s->file->Seek(target);
  if (s->error != 0) return -1;
  s->position = target;
  return 0;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
  delete streamOf(stream);
  return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return streamOf(stream)->error; }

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
