/*
 * Checks that BackgroundHasher matches sha256Hex for whole-block, small, odd-sized and single
 * pieces, and for empty input.
 */
#include "platform/updaterepo/repo_hash.h"

#include <gtest/gtest.h>

namespace updaterepo {
namespace {

TEST(BackgroundHasher, GivesTheSameHashAsTheDirectOneForAnyPieces) {
  std::string data;
  for (int i = 0; i < 3 * 1024 * 1024 + 777; ++i) data += static_cast<char>((i * 131) & 0xff);
  // 3 MiB + 777 bytes leaves a partial last block. 999 does not divide 1 MiB, so pieces straddle
  // block borders.
  for (size_t piece : {size_t{1} << 20, size_t{16384}, size_t{999}, data.size()}) {
    BackgroundHasher hasher(Hasher::Algorithm::kSha256);
    for (size_t at = 0; at < data.size(); at += piece)
      hasher.update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(hasher.hex(), sha256Hex(data)) << piece;
  }
  BackgroundHasher empty(Hasher::Algorithm::kSha256);
  EXPECT_EQ(empty.hex(), sha256Hex(""));
}

}  // namespace
}  // namespace updaterepo
