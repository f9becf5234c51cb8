/*
 * Tests the gzip stream classes by writing through gzofstream or gzfilebuf and checking the file
 * two ways: with the external zcat tool, and by reading it back through gzfilebuf in input mode.
 * The tests also cover how the 512-character buffer, setbuf and the open modes shape the put and
 * get areas, appending a gzip member, and how zlib write and close failures reach the stream
 * state. Each test writes into its own temporary directory.
 */
#include "platform/gzstream/gzstream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>

#include "platform/zpkos/os_specific.h"
#include "platform/testing/temp_dir.h"

namespace {

using NORXZPK20::TOSSpecific;
using std::ios_base;

// Exposes the put area, so tests can see how characters reach zlib.
class ProbeBuffer : public gzfilebuf {
 public:
  using gzfilebuf::epptr;
  using gzfilebuf::pbase;
};

class GzipStreamTest : public testing::Test {
 protected:

  std::string path(const std::string& name = "out.xml.gz") const { return dir_ + "/" + name; }

  // Decompresses with a tool outside this code, so the check does not depend on the reading half
  // of gzfilebuf. A nonzero exit fails the test and prints what zcat wrote.
  static std::string zcat(const std::string& file) {
    std::string output;
    EXPECT_EQ(TOSSpecific::SpawnProcess("zcat", {file}, output, 30), 0) << output;
    return output;
  }

  static std::string readThroughBuffer(const std::string& file) {
    gzfilebuf buffer;
    EXPECT_NE(buffer.open(file.c_str(), ios_base::in), nullptr);
    std::istream in(&buffer);
    // The iterator pulls characters until underflow reports the end, so a long file goes through
    // many refills of the get area.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Text much longer than the 512-character buffer, with every byte value.
  static std::string sampleText() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "<INSTANCE CLASSNAME=\"ORXSG_Firmware\">" + std::to_string(i) + "\n";
    // Appends all 256 byte values, NUL and the high bytes included, so any text translation or
    // stop at a zero byte would show in the comparison.
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
    return text;
  }

  // dir_ is initialised from tmp_, so tmp_ must stay declared first; the directory lives as long
  // as the fixture.
  TempDir tmp_{"gzstream_test"};
  std::string dir_ = tmp_.path();
};

TEST_F(GzipStreamTest, WrittenFileIsAGzipFileOfTheText) {
  const std::string text = sampleText();
  gzofstream out(path().c_str());
  ASSERT_TRUE(out.good());
  out << text;
  out.close();
  // The stream stays good only if the final flush and zlib's close both succeeded.
  EXPECT_TRUE(out.good());
  EXPECT_EQ(zcat(path()), text);
  EXPECT_EQ(readThroughBuffer(path()), text);
}

TEST_F(GzipStreamTest, ReadingFillsTheGetAreaFromTheFile) {
  { gzofstream(path().c_str()) << std::string(2000, 'r'); }  // destruction flushes and closes
  gzfilebuf buffer;
  ASSERT_NE(buffer.open(path().c_str(), ios_base::in | ios_base::binary), nullptr);
  // Nothing is decoded before the first read, so the get area is still empty.
  EXPECT_EQ(buffer.in_avail(), 0);
  EXPECT_EQ(buffer.sbumpc(), 'r');
  // The first sbumpc makes underflow decode a full 512-character buffer and consume one character,
  // leaving 2000-character file's next 511 in the get area.
  EXPECT_EQ(buffer.in_avail(), 511);
  EXPECT_EQ(buffer.pubsync(), -1);  // not open for output
  ASSERT_NE(buffer.close(), nullptr);
  // Once no file is open, the buffer reports -1 available characters.
  EXPECT_EQ(buffer.in_avail(), -1);
}

TEST_F(GzipStreamTest, AppendAddsAGzipMember) {
  { gzofstream(path().c_str()) << "first\n"; }
  const auto firstSize = std::filesystem::file_size(path());
  gzofstream out(path().c_str(), ios_base::out | ios_base::app);
  out << "second\n";
  out.close();
  ASSERT_TRUE(out.good());
  EXPECT_EQ(zcat(path()), "first\nsecond\n");
  std::ifstream raw(path(), std::ios::binary);
  // The appended member starts exactly where the first file ended; 0x1f 0x8b are the gzip magic
  // bytes.
  raw.seekg(static_cast<std::streamoff>(firstSize));
  EXPECT_EQ(raw.get(), 0x1f);
  EXPECT_EQ(raw.get(), 0x8b);

  // trunc discards both earlier members, so only the new text is left.
  gzofstream replace(path().c_str(), ios_base::out | ios_base::trunc);
  replace << "third\n";
  replace.close();
  EXPECT_EQ(zcat(path()), "third\n");
}

TEST_F(GzipStreamTest, OpenModes) {
  { gzofstream(path().c_str()) << "x"; }
  const std::pair<ios_base::openmode, bool> cases[] = {
      {ios_base::out, true},
      {ios_base::out | ios_base::trunc | ios_base::binary, true},
      {ios_base::out | ios_base::app, true},
      {ios_base::in, true},
      {ios_base::in | ios_base::binary, true},
      {ios_base::in | ios_base::out, false},
      {ios_base::out | ios_base::trunc | ios_base::app, false},
      {ios_base::in | ios_base::trunc, false},
      {ios_base::in | ios_base::app, false},
      {ios_base::openmode{}, false},
  };
  for (const auto& [mode, opens] : cases) {
    gzfilebuf buffer;
    EXPECT_EQ(buffer.open(path().c_str(), mode) != nullptr, opens) << mode;
    EXPECT_EQ(buffer.is_open(), opens);
  }

  gzfilebuf twice;
  ASSERT_NE(twice.open(path("a.gz").c_str(), ios_base::out), nullptr);
  // A second open is refused while a file is open, and the first file stays open.
  EXPECT_EQ(twice.open(path("b.gz").c_str(), ios_base::out), nullptr);

  gzofstream inOut(path().c_str(), ios_base::in);  // the stream adds out
  // The stream adds out to in, and open rejects the in|out mode, so construction sets the fail
  // state.
  EXPECT_TRUE(inOut.fail());
  gzofstream missingDir(path("no/such/dir.gz").c_str());
  EXPECT_TRUE(missingDir.fail());
  missingDir << "lost";
  // The failed stream ignores further writes and stays failed.
  EXPECT_TRUE(missingDir.fail());
}

TEST_F(GzipStreamTest, SetbufChoosesTheBuffer) {
  ProbeBuffer buffer;
  ASSERT_NE(buffer.open(path().c_str(), ios_base::out), nullptr);
  EXPECT_EQ(buffer.epptr() - buffer.pbase(), 511);  // 512 less the last character

  for (char c : std::string("buffered ")) buffer.sputc(c);
  char own[4];
  ASSERT_NE(buffer.pubsetbuf(own, sizeof own), nullptr);  // flushes what is pending
  EXPECT_EQ(buffer.pbase(), own);
  EXPECT_EQ(buffer.epptr() - buffer.pbase(), 3);
  // "small " is six characters and only three slots exist, so overflow flushes to gzwrite partway
  // through.
  for (char c : std::string("small ")) buffer.sputc(c);

  ASSERT_NE(buffer.pubsetbuf(nullptr, 0), nullptr);
  EXPECT_EQ(buffer.pbase(), nullptr);  // no put area: each character goes to gzwrite
  std::string tail(1500, 'u');
  for (char c : tail) ASSERT_EQ(buffer.sputc(c), c);
  ASSERT_NE(buffer.close(), nullptr);
  EXPECT_EQ(zcat(path()), "buffered small " + tail);

  ProbeBuffer unbuffered;  // unbuffered before the file is opened, reading too
  unbuffered.pubsetbuf(nullptr, 0);
  ASSERT_NE(unbuffered.open(path().c_str(), ios_base::in), nullptr);
  // With no get area each sbumpc reads a single character: 'b' and 'u' are the first two of
  // "buffered".
  EXPECT_EQ(unbuffered.sbumpc(), 'b');
  EXPECT_EQ(unbuffered.in_avail(), 0);
  EXPECT_EQ(unbuffered.sbumpc(), 'u');
}

TEST_F(GzipStreamTest, WriteAndCloseFailuresReachTheStream) {
  gzofstream small("/dev/full");
  ASSERT_TRUE(small.good());
  small << "fits in zlib's own buffer";
  // The short text still sits in zlib's own buffer, so no write has failed yet.
  EXPECT_TRUE(small.good());
  small.close();  // the write error surfaces when zlib flushes
  EXPECT_TRUE(small.fail());

  gzofstream large("/dev/full");
  unsigned seed = 12345;  // incompressible data makes zlib write early
  // Stops as soon as the stream is no longer good, and at most after 2^20 characters.
  for (int i = 0; i < (1 << 20) && large.good(); ++i) {
    seed = seed * 1103515245u + 12345u;
    large.put(static_cast<char>(seed >> 16));
  }
  // A failed write inside overflow sets badbit, not only failbit.
  EXPECT_TRUE(large.bad());

  gzofstream closedTwice(path().c_str());
  closedTwice.close();
  ASSERT_TRUE(closedTwice.good());
  closedTwice.close();
  // The second close finds no file open and sets the fail state.
  EXPECT_TRUE(closedTwice.fail());
}

}  // namespace
