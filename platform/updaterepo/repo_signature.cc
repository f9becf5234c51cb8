/*
 * Loads, checks and uses the keys that sign and verify repository files, over libcrypto EVP. Only
 * Ed25519 keys and RSA keys of at least 2048 bits are taken. RSA signs with PSS over SHA-256,
 * while Ed25519 signs the data directly. TrustedKeys collects the public keys of a PEM text, read
 * from a file only after checks of type, ownership, permissions and size; a signature passes when
 * any one key verifies it. SigningKey loads one private key; signRepositoryFiles writes a
 * signature beside the marker, the supersede list and each catalogue, then recurses into preview.
 */
#include "platform/updaterepo/repo_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/zpkos/os_env.h"
#include "platform/zpkos/staged_file.h"

namespace updaterepo {

namespace {

constexpr std::size_t kMaxTrustFileBytes = 1024 * 1024;
constexpr int kMinRsaBits = 2048;

using KeyPtr = std::shared_ptr<EVP_PKEY>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The shared_ptr frees the key with EVP_PKEY_free, and copies of TrustedKeys or SigningKey share
// it.
KeyPtr own(EVP_PKEY* key) { return KeyPtr(key, EVP_PKEY_free); }

bool isSupported(EVP_PKEY* key) {
  int id = EVP_PKEY_get_base_id(key);
  // This refuses RSA below 2048 bits and any key type other than Ed25519 and RSA.
  return id == EVP_PKEY_ED25519 || (id == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) >= kMinRsaBits);
}

bool isRsa(EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

// Sets RSA-PSS over SHA-256 on a sign or verify context of an RSA key.
bool usePss(EVP_PKEY_CTX* pctx, bool signing) {
  return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, signing ? RSA_PSS_SALTLEN_DIGEST : RSA_PSS_SALTLEN_AUTO) > 0;
}

using NORXZPK20::TFileInfo;

NORXZPK20::TOSEnv* os() { return NORXZPK20::GetOSEnv(); }

// Reads an opened file to its end, at most `limit` bytes and one piece more:
// 0 or the system error number.
int readAll(NORXZPK20::TReadableFile& file, std::size_t limit, std::string& text) {
  char buffer[8192];
  for (;;) {
    std::size_t n = 0;
    if (int error = file.Read(buffer, sizeof buffer, n); error != 0) return error;
    if (n == 0) return 0;
    text.append(buffer, n);
    // Reading stops once text passes the limit, so text holds at most limit plus 8192 bytes and
    // the caller sees size > limit.
    if (text.size() > limit) return 0;
  }
}

std::string readWhole(const std::string& path) {
  std::unique_ptr<NORXZPK20::TReadableFile> file;
  std::string text;
  // With max_size as the limit, the whole file is read.
  if (os()->OpenForRead(path, file) != 0 || readAll(*file, text.max_size(), text) != 0) {
    throw RepositoryError("cannot read " + path);
  }
  return text;
}

// Written whole or not at all: through a temporary file and a rename.
void writeWhole(const std::string& path, const std::string& data) {
  NORXZPK20::TStagedFile staged;
  NORXZPK20::TStagedOptions options;
  options.mode = 0666;
  options.exactMode = false;  // as any new file of the generator
  if (staged.Create(path, options) != 0 || staged.Append(data) != 0 || staged.Commit(false) != 0) {
    throw RepositoryError("cannot write " + path);
  }
}

bool exists(const std::string& path) {
  TFileInfo info;
  // Passing true follows links; readTrustFile passes false to see a link itself.
  return os()->Stat(path, true, info) == 0;
}

bool isDirectory(const std::string& path) {
  TFileInfo info;
  return os()->Stat(path, true, info) == 0 && info.type == TFileInfo::Type::kDirectory;
}

// The trust file's bytes, read through the checks of TrustedKeys::load.
std::string readTrustFile(const std::string& path) {
  // The name itself must be the regular file that is read, not a link to it.
  TFileInfo named;
  std::unique_ptr<NORXZPK20::TReadableFile> file;
  int error = os()->Stat(path, false, named);
  // A link at the name is reported like an open failure, with ELOOP.
  if (error == 0 && named.type == TFileInfo::Type::kSymlink) error = ELOOP;
  if (error == 0) error = os()->OpenForRead(path, file);
  if (error != 0) throw RepositoryTrustError("cannot open the trusted keys " + path + ": " + std::strerror(error));
  TFileInfo info;
  std::string why;
  if (int statError = file->Stat(info); statError != 0) {
    why = std::strerror(statError);
  } else if (!info.IsSameFile(named)) {
    why = "replaced while it was opened";
  } else if (info.type != TFileInfo::Type::kFile) {
    why = "not a regular file";
  } else if (info.owner != 0 && info.owner != NORXZPK20::GetEffectiveUserId()) {
    why = "owned by another user";
  } else if ((info.mode & 022) != 0) {
    why = "group or others may write it";
  } else if (info.size > kMaxTrustFileBytes) {
    why = "larger than 1 MiB";
  }
  std::string text;
  if (why.empty()) {
    if (int readError = readAll(*file, kMaxTrustFileBytes, text); readError != 0) why = std::strerror(readError);
    // The size is checked again after reading, since the file can grow after Stat.
    if (text.size() > kMaxTrustFileBytes) why = "larger than 1 MiB";
  }
  if (!why.empty()) throw RepositoryTrustError("the trusted keys " + path + " are refused: " + why);
  return text;
}

}  // namespace

TrustedKeys TrustedKeys::fromPem(const std::string& pem) {
  TrustedKeys trusted;
  // The BIO reads pem in place, and pem outlives it within this scope.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) throw RepositoryTrustError("out of memory reading keys");
  while (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)) {
    KeyPtr owned = own(key);
    // One unsupported key refuses the whole text rather than being skipped.
    if (!isSupported(key)) {
      ERR_clear_error();
      throw RepositoryTrustError("a trusted key is neither Ed25519 nor RSA of 2048 bits or more");
    }
    trusted.keys_.push_back(owned);
  }
  ERR_clear_error();  // the end of the text ends the loop with an error
  // A text in which no public key was read is refused.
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
    // An allocation failure gives false rather than throwing.
    if (!ctx) return false;
    EVP_PKEY_CTX* pctx = nullptr;
    bool rsa = isRsa(key.get());
    // Ed25519 takes no digest, so null is passed; RSA gets SHA-256 and PSS. A key that cannot be
    // set up is skipped, so another key may still verify.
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
  // The key is owned before the check, so the throw below frees it.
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
  // The signature written can be shorter than the reported maximum.
  signature.resize(length);
  return signature;
}

std::string SigningKey::publicPem() const {
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) throw RepositoryError("cannot write the public key");
  char* data = nullptr;
  // data points into the BIO's buffer, so it is copied out before bio is freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void signRepositoryFiles(const std::string& root, const SigningKey& key) {
  // The marker and supersede list are always listed, and each is signed only if it exists.
  std::vector<std::string> files = {root + "/" + kMarkerFile, root + "/" + kSupersedeFile};
  const std::string catalogues = root + "/catalogue";
  std::vector<std::string> names;
  // If catalogue/ is missing or cannot be listed, only the two fixed files are signed.
  if (isDirectory(catalogues) && os()->ListDir(catalogues, names) == 0) {
    for (const std::string& name : names) {
      // "x.cat", not a hidden ".cat"
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cat") == 0) files.push_back(catalogues + "/" + name);
    }
  }
  for (const std::string& file : files) {
    // Each signature goes to the file's name plus kSignatureSuffix, written through writeWhole.
    if (exists(file)) writeWhole(file + kSignatureSuffix, key.sign(readWhole(file)));
  }
  // The preview subtree gets its own signatures with the same key.
  if (isDirectory(root + "/preview")) signRepositoryFiles(root + "/preview", key);
}

}  // namespace updaterepo
