/*
 * Wraps libcrypto digests for SHA-256 and SHA-1, given as lower-case hex. Hasher owns one
 * EVP_MD_CTX behind a private State. BackgroundHasher copies the caller's bytes into 1 MiB blocks
 * and hands them through a bounded queue to a worker thread, which feeds its own Hasher and
 * returns hashed blocks for reuse. The file helpers read a file once in 256 KiB pieces through one
 * or both Hashers. hex() finalizes the digest, so each hasher yields one result after all its
 * updates.
 */
#include "platform/updaterepo/repo_hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace updaterepo {

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
};

Hasher::Hasher(Algorithm algorithm) : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  // Any algorithm other than kSha256 selects SHA-1.
  const EVP_MD* md = algorithm == Algorithm::kSha256 ? EVP_sha256() : EVP_sha1();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, md, nullptr) != 1) {
    // The destructor does not run when the constructor throws, so the context is freed here;
    // EVP_MD_CTX_free accepts null.
    EVP_MD_CTX_free(state_->ctx);
    throw std::runtime_error("cannot start a hash");
  }
}

Hasher::~Hasher() { EVP_MD_CTX_free(state_->ctx); }

void Hasher::update(const void* data, std::size_t size) { EVP_DigestUpdate(state_->ctx, data, size); }

std::string Hasher::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Length is 32 for SHA-256 and 20 for SHA-1, giving 64 or 40 hex characters.
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so byte 0x3a becomes "3a".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

struct BackgroundHasher::Pipeline {
  // At most 8 waiting 1 MiB blocks, plus the one being hashed and the one being filled, bound the
  // memory in use.
  static constexpr std::size_t kBlockSize = 1 << 20;
  static constexpr std::size_t kMaxWaitingBlocks = 8;

  explicit Pipeline(Hasher::Algorithm algorithm) : hasher(algorithm), worker([this] { run(); }) {}

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !blocks.empty() || closing; });
      // The worker leaves only when closing is set and the queue is drained, so every pushed block
      // is hashed before join returns.
      if (blocks.empty()) return;
      std::string block = std::move(blocks.front());
      blocks.pop_front();
      // This wakes a push that is waiting for room in the queue.
      changed.notify_all();
      // Hashing runs without the lock, so the caller can fill and push further blocks meanwhile.
      lock.unlock();
      hasher.update(block.data(), block.size());
      block.clear();
      lock.lock();
      spare.push_back(std::move(block));  // reused: no fresh pages per block
    }
  }
  // An empty block to fill, reusing a hashed one when there is one.
  std::string take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (spare.empty()) {
      std::string block;
      // Reserving a full block lets update's capacity test accept it and keeps append from
      // reallocating.
      block.reserve(kBlockSize);
      return block;
    }
    std::string block = std::move(spare.back());
    spare.pop_back();
    return block;
  }
  void push(std::string&& block) {
    std::unique_lock<std::mutex> lock(mutex);
    // The producer blocks while 8 blocks wait, which keeps the queue bounded.
    changed.wait(lock, [this] { return blocks.size() < kMaxWaitingBlocks; });
    blocks.push_back(std::move(block));
    changed.notify_all();
  }
  void close() {
    // hex() and the destructor both call close; once the worker is joined, later calls return at
    // once.
    if (!worker.joinable()) return;
    // An empty last block is not pushed, so a hasher that got no bytes yields the hash of empty
    // input.
    if (!current.empty()) push(std::move(current));
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    changed.notify_all();
    worker.join();
  }

  // Only the worker touches hasher until close joins it; after that, hex reads it on the caller's
  // thread.
  Hasher hasher;
  std::string current;  // the block being filled
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> blocks;
  std::vector<std::string> spare;
  bool closing = false;
  std::thread worker;  // last: starts once the members above exist
};

BackgroundHasher::BackgroundHasher(Hasher::Algorithm algorithm)
    : pipeline_(std::make_unique<Pipeline>(algorithm)) {}

BackgroundHasher::~BackgroundHasher() { pipeline_->close(); }

void BackgroundHasher::update(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    std::string& current = pipeline_->current;
    // A default or moved-from string has less capacity than a block, so a reserved one replaces it
    // first.
    if (current.capacity() < Pipeline::kBlockSize) current = pipeline_->take();
    // For example, current holds 1,000,000 bytes and 100,000 arrive. n = 48,576 fills the block,
    // which is pushed, and the other 51,424 start the next block.
    std::size_t n = std::min(size, Pipeline::kBlockSize - current.size());
    current.append(bytes, n);
    bytes += n;
    size -= n;
    if (current.size() == Pipeline::kBlockSize) {
      pipeline_->push(std::move(current));
      current = pipeline_->take();
    }
  }
}

std::string BackgroundHasher::hex() {
  pipeline_->close();
  return pipeline_->hasher.hex();
}

namespace {

// Reads a file once through the hashers that are asked for.
FileDigests readAndHash(const std::string& path, bool withSha256, bool withSha1) {
  FileDigests result;
  std::unique_ptr<NORXZPK20::TReadableFile> file;
  // If the file cannot be opened, the result has readable false, size 0 and empty hashes.
  if (NORXZPK20::GetOSEnv()->OpenForRead(path, file) != 0) return result;
  // Both hashers are built either way, but only the requested ones are updated and finalized.
  Hasher sha256(Hasher::Algorithm::kSha256), sha1(Hasher::Algorithm::kSha1);
  // One buffer per thread: many small files are hashed in a row.
  static thread_local std::vector<char> buffer(1 << 18);
  for (;;) {
    std::size_t n = 0;
    // A read error partway through discards the partial size and hashes.
    if (file->Read(buffer.data(), buffer.size(), n) != 0) return FileDigests{};
    if (n == 0) break;
    if (withSha256) sha256.update(buffer.data(), n);
    if (withSha1) sha1.update(buffer.data(), n);
    result.size += n;
  }
  result.readable = true;
  if (withSha256) result.sha256 = sha256.hex();
  if (withSha1) result.sha1 = sha1.hex();
  return result;
}

}  // namespace

FileDigests digestFile(const std::string& path) { return readAndHash(path, true, true); }
// Unreadable files give "" because readAndHash leaves the digest empty.
std::string fileSha256(const std::string& path) { return readAndHash(path, true, false).sha256; }
std::string fileSha1(const std::string& path) { return readAndHash(path, false, true).sha1; }

std::string sha256Hex(const std::string& data) {
  Hasher hasher(Hasher::Algorithm::kSha256);
  hasher.update(data.data(), data.size());
  return hasher.hex();
}

}  // namespace updaterepo
