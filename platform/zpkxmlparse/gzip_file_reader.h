#pragma once
// A file read through the OS seam (TFileReader) and inflated on the way when
// it is gzip: files that do not start with the gzip magic pass through as
// they are, and concatenated gzip members read as one stream, as gzread
// gives them. A stream cut short or corrupt throws status 11 (kFileError)
// with the path and the reason.

#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {

class TGzipFileReader {
 public:
  explicit TGzipFileReader(const std::string& path);
  ~TGzipFileReader();
  TGzipFileReader(const TGzipFileReader&) = delete;
  TGzipFileReader& operator=(const TGzipFileReader&) = delete;

  // Fills up to `size` bytes of `buffer`; 0 at the end.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::size_t Refill();  // more file bytes into input_; 0 at the end of the file
  std::size_t Inflate(char* buffer, std::size_t size);
  [[noreturn]] void Fail(const std::string& reason) const;

  TFileReader file_;
  std::vector<char> input_;
  z_stream stream_{};
  bool gzip_ = false;
  bool inflating_ = false;  // inside a member: its end not yet reached
  bool ended_ = false;
};

}  // namespace NORXZPK20
