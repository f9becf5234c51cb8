#include "platform/zpkxmlparse/gzip_file_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

constexpr std::size_t kInputBytes = 256 * 1024;
constexpr int kGzipOnly = 15 + 16;  // the largest window, gzip header and trailer

bool StartsGzipMember(const z_stream& stream) {
  return stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
}

}  // namespace

TGzipFileReader::TGzipFileReader(const std::string& path) : file_(path), input_(kInputBytes) {
  Refill();
  while (stream_.avail_in < 2 && Refill() != 0) {
  }
  gzip_ = StartsGzipMember(stream_);
  if (gzip_) {
    if (inflateInit2(&stream_, kGzipOnly) != Z_OK) Fail("cannot start inflating");
    inflating_ = true;
  }
}

TGzipFileReader::~TGzipFileReader() {
  if (gzip_) inflateEnd(&stream_);
}

void TGzipFileReader::Fail(const std::string& reason) const {
  throw TZPKException(TZPKStatusCode::kFileError, file_.path() + ": " + reason);
}

// Keeps the unread input bytes at the front and appends what the file gives.
std::size_t TGzipFileReader::Refill() {
  std::size_t kept = stream_.avail_in;
  if (kept > 0 && stream_.next_in != reinterpret_cast<Bytef*>(input_.data())) {
    std::memmove(input_.data(), stream_.next_in, kept);
  }
  std::size_t got = file_.Read(input_.data() + kept, input_.size() - kept);
  stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
  stream_.avail_in = static_cast<uInt>(kept + got);
  return got;
}

std::size_t TGzipFileReader::Read(char* buffer, std::size_t size) {
  if (ended_ || size == 0) return 0;
  if (gzip_) return Inflate(buffer, size);
  if (stream_.avail_in > 0) {
    std::size_t n = std::min<std::size_t>(size, stream_.avail_in);
    std::memcpy(buffer, stream_.next_in, n);
    stream_.next_in += n;
    stream_.avail_in -= static_cast<uInt>(n);
    return n;
  }
  std::size_t n = file_.Read(buffer, size);
  if (n == 0) ended_ = true;
  return n;
}

std::size_t TGzipFileReader::Inflate(char* buffer, std::size_t size) {
  stream_.next_out = reinterpret_cast<Bytef*>(buffer);
  stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
  while (stream_.avail_out > 0) {
    if (!inflating_) {
      // After a member: another member follows, or the stream ends (bytes
      // that are not a member after it are ignored, as gzread does).
      while (stream_.avail_in < 2 && Refill() != 0) {
      }
      if (!StartsGzipMember(stream_)) {
        ended_ = true;
        break;
      }
      if (inflateReset(&stream_) != Z_OK) Fail("cannot inflate");
      inflating_ = true;
    }
    if (stream_.avail_in == 0 && Refill() == 0) Fail("unexpected end of file");
    int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      inflating_ = false;
    } else if (result == Z_BUF_ERROR) {
      // No progress with the input there is: the member needs more of it.
      if (Refill() == 0) Fail("unexpected end of file");
      continue;
    } else if (result != Z_OK) {
      Fail(stream_.msg != nullptr ? stream_.msg : "corrupt gzip data");
    }
    // Hand on what is there rather than waiting to fill the whole buffer.
    if (reinterpret_cast<char*>(stream_.next_out) != buffer && stream_.avail_in == 0) break;
  }
  return static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - buffer);
}

}  // namespace NORXZPK20
