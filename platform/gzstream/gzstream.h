#pragma once
// A standard stream buffer over a zlib gzip file, and the output stream that
// compresses what is written to it into a gzip file.

#include <zlib.h>

#include <ios>
#include <ostream>
#include <streambuf>

class gzfilebuf : public std::streambuf {
 public:
  gzfilebuf();
  ~gzfilebuf() override;  // flushes and closes a file it opened; frees its own buffer
  gzfilebuf(const gzfilebuf&) = delete;
  gzfilebuf& operator=(const gzfilebuf&) = delete;

  // Opens `name` for reading (in) or writing (out; with app a new gzip member
  // is appended). Null when the mode is not one of those, a file is already
  // open, or zlib cannot open the file.
  gzfilebuf* open(const char* name, std::ios_base::openmode mode);
  // Flushes and closes; null when no file was open or flushing or closing failed.
  gzfilebuf* close();
  bool is_open() const { return file != nullptr; }

 protected:
  // Flushes, then uses `p` of `n` characters; a null `p` or `n` 0 makes the
  // buffer unbuffered: every character goes to gzwrite on its own.
  std::streambuf* setbuf(char_type* p, std::streamsize n) override;
  int_type overflow(int_type c) override;
  int sync() override;
  int_type underflow() override;
  std::streamsize showmanyc() override;

 private:
  bool openedForOutput() const { return file != nullptr && (mode & std::ios_base::out); }
  void allocateOwnBuffer();
  void releaseBuffer();
  void resetAreas();

  gzFile file = nullptr;
  std::ios_base::openmode mode{};
  bool ownFile = false;
  char* buffer = nullptr;
  int bufferSize = 512;
  bool ownBuffer = true;
};

class gzofstream : public std::ostream {
 public:
  // Opens `name` with `mode` plus output; a failure sets the fail state.
  explicit gzofstream(const char* name, std::ios_base::openmode mode = std::ios_base::out);

  gzfilebuf* rdbuf() const { return const_cast<gzfilebuf*>(&buffer_); }
  // Closes the file; a failure (also an earlier write that zlib reports only
  // now) sets the fail state.
  void close();

 private:
  gzfilebuf buffer_;
};
