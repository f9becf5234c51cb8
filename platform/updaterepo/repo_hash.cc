#include "platform/updaterepo/repo_hash.h"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace updaterepo {

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
};

Hasher::Hasher(Algorithm algorithm) : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == Algorithm::kSha256 ? EVP_sha256() : EVP_sha1();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, md, nullptr) != 1) {
    EVP_MD_CTX_free(state_->ctx);
    throw std::runtime_error("cannot start a hash");
  }
}

Hasher::~Hasher() { EVP_MD_CTX_free(state_->ctx); }

void Hasher::update(const void* data, std::size_t size) { EVP_DigestUpdate(state_->ctx, data, size); }

std::string Hasher::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

namespace {

// Reads a file once through the hashers that are asked for.
FileDigests readAndHash(const std::string& path, bool withSha256, bool withSha1) {
  FileDigests result;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  Hasher sha256(Hasher::Algorithm::kSha256), sha1(Hasher::Algorithm::kSha1);
  std::vector<char> buffer(1 << 18);
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return FileDigests{};
    }
    if (n == 0) break;
    if (withSha256) sha256.update(buffer.data(), static_cast<std::size_t>(n));
    if (withSha1) sha1.update(buffer.data(), static_cast<std::size_t>(n));
    result.size += static_cast<std::uint64_t>(n);
  }
  close(fd);
  result.readable = true;
  if (withSha256) result.sha256 = sha256.hex();
  if (withSha1) result.sha1 = sha1.hex();
  return result;
}

}  // namespace

FileDigests digestFile(const std::string& path) { return readAndHash(path, true, true); }
std::string fileSha256(const std::string& path) { return readAndHash(path, true, false).sha256; }
std::string fileSha1(const std::string& path) { return readAndHash(path, false, true).sha1; }

std::string sha256Hex(const std::string& data) {
  Hasher hasher(Hasher::Algorithm::kSha256);
  hasher.update(data.data(), data.size());
  return hasher.hex();
}

}  // namespace updaterepo
