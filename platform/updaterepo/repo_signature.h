#pragma once
// Detached signatures of an update repository. The generator signs the
// marker, the supersede list and every catalogue with a private key; each
// signature lies beside its file as "<file>.sig" (the raw signature bytes,
// as `openssl pkeyutl -sign -rawin` writes them). An installation trusts
// the public keys of one PEM file of its program directory and reads
// nothing from a repository whose signatures are missing or do not verify.
//
// Keys: Ed25519 (preferred), or RSA of at least 2048 bits, signing with
// RSA-PSS over SHA-256 (salt of the digest's length).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/updaterepo/repo_catalogue.h"

struct evp_pkey_st;

namespace updaterepo {

inline constexpr const char* kSignatureSuffix = ".sig";
// The trust file in the program directory.
inline constexpr const char* kTrustFileName = "repository_keys.pem";
inline constexpr std::size_t kMaxSignatureBytes = 1024;

// A repository whose signatures are missing or do not verify, or an
// installation without usable trusted keys.
class RepositoryTrustError : public RepositoryError {
 public:
  using RepositoryError::RepositoryError;
};

// The public keys an installation trusts.
class TrustedKeys {
 public:
  TrustedKeys() = default;

  // Every "PUBLIC KEY" block of the PEM file `path` (text around the blocks
  // is ignored). Throws RepositoryTrustError when the file is missing, not a
  // regular file (a symbolic link is not followed), owned by another user
  // than root or the one running, writable by group or others, larger than
  // 1 MiB, or holds no key of a supported type.
  static TrustedKeys load(const std::string& path);
  // The keys of PEM text, without the file checks (for tests and tools).
  static TrustedKeys fromPem(const std::string& pem);

  // True when one of the keys verifies `signature` over `data`.
  bool verifies(const std::string& data, const std::string& signature) const;
  std::size_t size() const { return keys_.size(); }

 private:
  std::vector<std::shared_ptr<evp_pkey_st>> keys_;
};

// The generator's private key.
class SigningKey {
 public:
  // A PEM private key (Ed25519 or RSA); throws RepositoryError.
  static SigningKey load(const std::string& path);
  std::string sign(const std::string& data) const;
  // Its public half as a PEM "PUBLIC KEY" block.
  std::string publicPem() const;

 private:
  std::shared_ptr<evp_pkey_st> key_;
};

// Writes "<file>.sig" for the marker, the supersede list and every
// catalogue of the repository at `root`, and of its preview/ area.
void signRepositoryFiles(const std::string& root, const SigningKey& key);

}  // namespace updaterepo
