// The positioned reader under the archive libraries' I/O layers: position
// and size kept across reads and seeks, and what must not open or move.

#include "platform/zpkos/positioned_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/memory_os_env.h"

namespace NORXZPK20 {
namespace {

using Origin = TPositionedReader::Origin;

std::string ReadString(TPositionedReader& reader, std::size_t size) {
  std::string text(size, '\0');
  std::size_t done = 0;
  const int error = reader.Read(text.data(), size, done);
  text.resize(done);
  return error == 0 ? text : "error " + std::to_string(error) + ": " + text;
}

TEST(PositionedReader, KeepsPositionAndSizeAcrossReadsAndSeeks) {
  TMemoryOSEnv env;
  env.AddFile("/a.bin", "0123456789");
  TPositionedReader reader;
  ASSERT_EQ(reader.Open(env, "/a.bin"), 0);
  EXPECT_EQ(reader.Size(), 10u);
  EXPECT_EQ(ReadString(reader, 4), "0123");
  EXPECT_EQ(reader.Position(), 4u);

  struct Move {
    Origin origin;
    std::int64_t offset;
    int error;
    std::uint64_t position;  // after the seek
    std::string next;        // the next three bytes read
  };
  // Each row seeks from where the last row's read ended.
  const Move table[] = {
      {Origin::kCurrent, 2, 0, 6, "678"},
      {Origin::kCurrent, -5, 0, 4, "456"},
      {Origin::kEnd, -2, 0, 8, "89"},
      {Origin::kEnd, 5, 0, 15, ""},              // past the end: reads give nothing
      {Origin::kStart, 1, 0, 1, "123"},
      {Origin::kCurrent, -5, EINVAL, 4, "456"},  // before the start: unchanged
      {Origin::kEnd, -11, EINVAL, 7, "789"},
      {Origin::kStart, std::numeric_limits<std::int64_t>::min(), EINVAL, 10, ""},
      {Origin::kEnd, 0, 0, 10, ""},
  };
  for (const Move& move : table) {
    const std::uint64_t before = reader.Position();
    EXPECT_EQ(reader.Seek(move.origin, move.offset), move.error) << "offset " << move.offset;
    EXPECT_EQ(reader.Position(), move.error == 0 ? move.position : before);
    EXPECT_EQ(ReadString(reader, 3), move.next) << "offset " << move.offset;
  }
}

TEST(PositionedReader, OnlyARegularFileOpensAndAFailedReadIsKept) {
  TempDir dir;
  const std::string fifo = dir / "archive.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  TPositionedReader reader;
  EXPECT_EQ(reader.Open(*TOSEnv::Posix(), fifo), EINVAL);
  EXPECT_EQ(reader.Open(*TOSEnv::Posix(), dir.path()), EINVAL);
  EXPECT_EQ(reader.Open(*TOSEnv::Posix(), dir / "missing.zip"), ENOENT);
  EXPECT_EQ(ReadString(reader, 1), "error " + std::to_string(EBADF) + ": ");  // nothing open

  TMemoryOSEnv memory;
  memory.AddFile("/a.bin", "0123456789");
  TFaultInjectionEnv faults(&memory);
  faults.Fail(TFaultInjectionEnv::Op::kRead, "a.bin", EIO);
  ASSERT_EQ(reader.Open(faults, "/a.bin"), 0);
  EXPECT_EQ(ReadString(reader, 4), "error " + std::to_string(EIO) + ": ");
  EXPECT_EQ(reader.LastError(), EIO);
  EXPECT_EQ(reader.Position(), 0u);
}

}  // namespace
}  // namespace NORXZPK20
