/*
 * Compresses and decompresses whole in-memory strings in gzip format with zlib, turning zlib
 * failures into TZPKException. A failed setup is reported as out of memory, a deflate that does
 * not finish as failed, and input that does not decode to a complete stream as a parse error.
 */
#include "platform/gziptext/gzip_text.h"

#include <zlib.h>

#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {
// Adding 16 to zlib's window-bits value of 15 makes deflate write, and inflate expect, a gzip
// header and trailer instead of the zlib wrapper.
constexpr int kGzipWindowBits = 15 + 16;  // zlib's way of asking for a gzip header
}

std::string GzipCompress(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw TZPKException(TZPKStatusCode::kOutOfMemory, "gzip compression");
  }
  // deflateBound gives an output size large enough for one Z_FINISH call, so a single deflate call
  // must end the stream; any other result throws after the stream is released.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw TZPKException(TZPKStatusCode::kFailed, "gzip compression");
  return out;
}

std::string GzipDecompress(const std::string& gzip) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
    throw TZPKException(TZPKStatusCode::kOutOfMemory, "gzip decompression");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  std::string out;
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated input
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw TZPKException(TZPKStatusCode::kParseError, "damaged gzip data");
  return out;
}

}  // namespace NORXZPK20
