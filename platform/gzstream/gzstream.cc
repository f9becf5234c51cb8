/*
 * Implements gzfilebuf, a stream buffer over a zlib gz file, and gzofstream, an output stream that
 * owns one. Writes collect in a put area, and overflow hands the pending characters to gzwrite;
 * underflow refills the whole buffer with gzread. open maps the stream mode to a zlib mode and
 * allocates a buffer if none is set, close flushes output before gzclose, and setbuf flushes
 * before it swaps the buffer.
 */
#include "platform/gzstream/gzstream.h"

#include <string>

namespace {

// The zlib mode of a stream open mode, or "" for a combination that is refused.
std::string gzipMode(std::ios_base::openmode mode) {
  using std::ios_base;
  const bool in = mode & ios_base::in, out = mode & ios_base::out;
  const bool trunc = mode & ios_base::trunc, app = mode & ios_base::app;
  std::string result;
  // Reading alone, without trunc or app, gives "r"; writing without reading gives "a" with app,
  // otherwise "w". The combinations in with out, and trunc with app, are refused; out|app|binary,
  // for example, gives "ab".
  if (in && !out && !trunc && !app) {
    result = "r";
  } else if (out && !in && !(trunc && app)) {
    result = app ? "a" : "w";
  } else {
    return {};
  }
  if (mode & ios_base::binary) result += 'b';
  return result;
}

}  // namespace

gzfilebuf::gzfilebuf() = default;

gzfilebuf::~gzfilebuf() {
  if (ownFile && is_open()) close();
  releaseBuffer();
}

gzfilebuf* gzfilebuf::open(const char* name, std::ios_base::openmode openMode) {
  if (is_open()) return nullptr;
  const std::string gzMode = gzipMode(openMode);
  if (gzMode.empty()) return nullptr;
  file = gzopen(name, gzMode.c_str());
  if (file == nullptr) return nullptr;
  mode = openMode;
  ownFile = true;
  if (buffer == nullptr) allocateOwnBuffer();
  resetAreas();
  return this;
}

gzfilebuf* gzfilebuf::close() {
  if (!is_open()) return nullptr;
  // Pending output goes through sync first; a failed sync or gzclose makes close return null,
  // though the file is still released.
  bool ok = !openedForOutput() || sync() == 0;
  if (gzclose(file) != Z_OK) ok = false;
  file = nullptr;
  ownFile = false;
  resetAreas();
  return ok ? this : nullptr;
}

std::streambuf* gzfilebuf::setbuf(char_type* p, std::streamsize n) {
  if (openedForOutput() && sync() != 0) return nullptr;
  releaseBuffer();
  // Without a caller's buffer, a one-character buffer is allocated, which resetAreas turns into no
  // put area, so each character written goes straight to gzwrite in overflow.
  if (p == nullptr || n <= 0) {
    bufferSize = 1;
    allocateOwnBuffer();
  } else {
    buffer = p;
    bufferSize = static_cast<int>(n);
    ownBuffer = false;
  }
  resetAreas();
  return this;
}

gzfilebuf::int_type gzfilebuf::overflow(int_type c) {
  if (!openedForOutput()) return traits_type::eof();
  if (pbase() != nullptr) {
    const int pending = static_cast<int>(pptr() - pbase());
    if (pending > 0 && gzwrite(file, pbase(), static_cast<unsigned>(pending)) != pending) {
      return traits_type::eof();
    }
    setp(pbase(), epptr());
  }
  // When called with eof from sync, overflow only flushes and returns a non-eof value to report
  // success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char_type ch = traits_type::to_char_type(c);
  // After the flush the put area normally has room; with no put area, the character is written on
  // its own.
  if (pptr() != epptr()) {
    *pptr() = ch;
    pbump(1);
  } else if (gzwrite(file, &ch, 1) != 1) {
    return traits_type::eof();
  }
  return c;
}

int gzfilebuf::sync() {
  return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
}

gzfilebuf::int_type gzfilebuf::underflow() {
  if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (file == nullptr || !(mode & std::ios_base::in)) return traits_type::eof();
  const int n = gzread(file, buffer, static_cast<unsigned>(bufferSize));
  if (n <= 0) {
    setg(buffer, buffer, buffer);
    return traits_type::eof();
  }
  setg(buffer, buffer, buffer + n);
  return traits_type::to_int_type(*gptr());
}

std::streamsize gzfilebuf::showmanyc() {
  if (file == nullptr || !(mode & std::ios_base::in)) return -1;
  return egptr() - gptr();
}

void gzfilebuf::allocateOwnBuffer() {
  buffer = new char[static_cast<size_t>(bufferSize)];
  ownBuffer = true;
}

void gzfilebuf::releaseBuffer() {
  if (ownBuffer) delete[] buffer;
  buffer = nullptr;
}

// The put area spans the buffer less its last character; a buffer of one
// character leaves no put area. The get area starts empty.
void gzfilebuf::resetAreas() {
  setg(nullptr, nullptr, nullptr);
  if (openedForOutput() && buffer != nullptr && bufferSize > 1) {
    setp(buffer, buffer + bufferSize - 1);
  } else {
    setp(nullptr, nullptr);
  }
}

gzofstream::gzofstream(const char* name, std::ios_base::openmode mode) : std::ostream(nullptr) {
  std::ostream::rdbuf(&buffer_);
  if (buffer_.open(name, mode | std::ios_base::out) == nullptr) {
    setstate(std::ios_base::failbit);
  } else {
    clear();
  }
}

void gzofstream::close() {
  if (buffer_.close() == nullptr) setstate(std::ios_base::failbit);
}
