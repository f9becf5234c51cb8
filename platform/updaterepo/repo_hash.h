#pragma once
// SHA-256 and SHA-1 over libcrypto, as lower-case hexadecimal text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace updaterepo {

// Incremental hash: update() any number of times, then hex() once.
class Hasher {
 public:
  enum class Algorithm { kSha256, kSha1 };
  explicit Hasher(Algorithm algorithm);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(const void* data, std::size_t size);
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same hash computed on a thread of its own, so that hashing a download
// overlaps receiving it: update() copies the bytes into blocks that the
// thread hashes in order (at most a few MiB wait at a time); hex() waits for
// the last block. Not for use from two threads at once.
class BackgroundHasher {
 public:
  explicit BackgroundHasher(Hasher::Algorithm algorithm);
  ~BackgroundHasher();
  BackgroundHasher(const BackgroundHasher&) = delete;
  BackgroundHasher& operator=(const BackgroundHasher&) = delete;

  void update(const void* data, std::size_t size);
  std::string hex();

 private:
  struct Pipeline;
  std::unique_ptr<Pipeline> pipeline_;
};

struct FileDigests {
  bool readable = false;
  std::uint64_t size = 0;
  std::string sha256;
  std::string sha1;
};

// Both hashes of a file in one read; readable false (and empty hashes) when
// the file cannot be opened or read.
FileDigests digestFile(const std::string& path);

// The hash of a file, "" when it cannot be read.
std::string fileSha256(const std::string& path);
std::string fileSha1(const std::string& path);

std::string sha256Hex(const std::string& data);

}  // namespace updaterepo
