#include "platform/updaterepo/repo_signature.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace updaterepo {

namespace {

constexpr std::size_t kMaxTrustFileBytes = 1024 * 1024;
constexpr int kMinRsaBits = 2048;

using KeyPtr = std::shared_ptr<EVP_PKEY>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

KeyPtr own(EVP_PKEY* key) { return KeyPtr(key, EVP_PKEY_free); }

bool isSupported(EVP_PKEY* key) {
  int id = EVP_PKEY_get_base_id(key);
  return id == EVP_PKEY_ED25519 || (id == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) >= kMinRsaBits);
}

bool isRsa(EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

// Sets RSA-PSS over SHA-256 on a sign or verify context of an RSA key.
bool usePss(EVP_PKEY_CTX* pctx, bool signing) {
  return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, signing ? RSA_PSS_SALTLEN_DIGEST : RSA_PSS_SALTLEN_AUTO) > 0;
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RepositoryError("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeWhole(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out.flush()) throw RepositoryError("cannot write " + path.string());
}

// The trust file's bytes, read through the checks of TrustedKeys::load.
std::string readTrustFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw RepositoryTrustError("cannot open the trusted keys " + path + ": " + std::strerror(errno));
  struct stat info {};
  std::string why;
  if (fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else if (info.st_uid != 0 && info.st_uid != geteuid()) {
    why = "owned by another user";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = "group or others may write it";
  } else if (static_cast<std::size_t>(info.st_size) > kMaxTrustFileBytes) {
    why = "larger than 1 MiB";
  }
  std::string text;
  if (why.empty()) {
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxTrustFileBytes) break;
    }
    if (n < 0) why = std::strerror(errno);
    if (text.size() > kMaxTrustFileBytes) why = "larger than 1 MiB";
  }
  close(fd);
  if (!why.empty()) throw RepositoryTrustError("the trusted keys " + path + " are refused: " + why);
  return text;
}

}  // namespace

TrustedKeys TrustedKeys::fromPem(const std::string& pem) {
  TrustedKeys trusted;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) throw RepositoryTrustError("out of memory reading keys");
  while (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)) {
    KeyPtr owned = own(key);
    if (!isSupported(key)) {
      ERR_clear_error();
      throw RepositoryTrustError("a trusted key is neither Ed25519 nor RSA of 2048 bits or more");
    }
    trusted.keys_.push_back(owned);
  }
  ERR_clear_error();  // the end of the text ends the loop with an error
  if (trusted.keys_.empty()) throw RepositoryTrustError("no public key");
  return trusted;
}

TrustedKeys TrustedKeys::load(const std::string& path) {
  std::string pem = readTrustFile(path);
  try {
    return fromPem(pem);
  } catch (const RepositoryTrustError& e) {
    throw RepositoryTrustError("the trusted keys " + path + " are refused: " + e.what());
  }
}

bool TrustedKeys::verifies(const std::string& data, const std::string& signature) const {
  const auto* sig = reinterpret_cast<const unsigned char*>(signature.data());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (const KeyPtr& key : keys_) {
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx) return false;
    EVP_PKEY_CTX* pctx = nullptr;
    bool rsa = isRsa(key.get());
    if (EVP_DigestVerifyInit(ctx.get(), &pctx, rsa ? EVP_sha256() : nullptr, nullptr, key.get()) != 1 ||
        (rsa && !usePss(pctx, false))) {
      ERR_clear_error();
      continue;
    }
    int ok = EVP_DigestVerify(ctx.get(), sig, signature.size(), bytes, data.size());
    ERR_clear_error();
    if (ok == 1) return true;
  }
  return false;
}

SigningKey SigningKey::load(const std::string& path) {
  std::string pem = readWhole(path);
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  ERR_clear_error();
  if (key == nullptr) throw RepositoryError("no private key in " + path);
  SigningKey signing;
  signing.key_ = own(key);
  if (!isSupported(key)) throw RepositoryError("the key of " + path + " is neither Ed25519 nor RSA of 2048 bits or more");
  return signing;
}

std::string SigningKey::sign(const std::string& data) const {
  MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  bool rsa = isRsa(key_.get());
  std::size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, rsa ? EVP_sha256() : nullptr, nullptr, key_.get()) != 1 ||
      (rsa && !usePss(pctx, true)) || EVP_DigestSign(ctx.get(), nullptr, &length, bytes, data.size()) != 1) {
    ERR_clear_error();
    throw RepositoryError("cannot sign");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, data.size()) != 1) {
    ERR_clear_error();
    throw RepositoryError("cannot sign");
  }
  signature.resize(length);
  return signature;
}

std::string SigningKey::publicPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) throw RepositoryError("cannot write the public key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void signRepositoryFiles(const std::string& root, const SigningKey& key) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files = {fs::path(root) / kMarkerFile, fs::path(root) / kSupersedeFile};
  if (fs::is_directory(fs::path(root) / "catalogue")) {
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "catalogue")) {
      if (entry.path().extension() == ".cat") files.push_back(entry.path());
    }
  }
  for (const fs::path& file : files) {
    if (fs::exists(file)) writeWhole(file.string() + kSignatureSuffix, key.sign(readWhole(file)));
  }
  if (fs::is_directory(fs::path(root) / "preview")) signRepositoryFiles((fs::path(root) / "preview").string(), key);
}

}  // namespace updaterepo
