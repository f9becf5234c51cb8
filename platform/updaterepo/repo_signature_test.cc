/*
 * Checks that Ed25519 and RSA signing keys produce signatures that only their own public half
 * accepts, and only over the exact data signed. It also checks that weak, unsupported or missing
 * private keys are refused and that the example signing key matches the shipped trust file.
 * Finally it checks that TrustedKeys::load refuses trust files that others could have written or
 * that hold no usable key.
 */
#include "platform/updaterepo/repo_signature.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/updaterepo/testing/handmade_repository.h"

namespace fs = std::filesystem;

namespace updaterepo {
namespace {

// Creates a private key file `name` inside the temporary directory through the test helper,
// passing the algorithm and its key generation options on unchanged.
std::string generateKey(const TempDir& dir, const std::string& name, const std::string& algorithm,
                        const std::vector<std::string>& options = {}) {
  return testing::generateTestKey(dir.path() + "/" + name, algorithm, options);
}

TEST(RepoSignature, SignaturesOfEachKeyTypeVerifyOnlyTheirOwnData) {
  TempDir dir("sig_keys");
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"Ed25519", generateKey(dir, "ed.pem", "ED25519")},
      {"RSA-PSS", generateKey(dir, "rsa.pem", "RSA", {"rsa_keygen_bits:2048"})},
  };
  for (const Case& c : cases) {
    SigningKey key = SigningKey::load(c.key);
    TrustedKeys trusted = TrustedKeys::fromPem(key.publicPem());
    std::string signature = key.sign("catalogue text");
    EXPECT_TRUE(trusted.verifies("catalogue text", signature)) << c.what;
    // A single trailing space in the data, a signature one byte short, and an empty signature must
    // each fail to verify.
    EXPECT_FALSE(trusted.verifies("catalogue text ", signature)) << c.what;
    EXPECT_FALSE(trusted.verifies("catalogue text", signature.substr(1))) << c.what;
    EXPECT_FALSE(trusted.verifies("catalogue text", "")) << c.what;
    // A freshly generated key is not among the shipped trusted keys, so its signature must not
    // verify there.
    EXPECT_FALSE(testing::shippedTrustedKeys().verifies("catalogue text", signature)) << c.what;
  }
  // Weak or other keys are refused on both sides.
  std::string small = generateKey(dir, "small.pem", "RSA", {"rsa_keygen_bits:1024"});
  EXPECT_THROW(SigningKey::load(small), RepositoryError);
  std::string ec = generateKey(dir, "ec.pem", "EC", {"ec_paramgen_curve:P-256"});
  EXPECT_THROW(SigningKey::load(ec), RepositoryError);
  EXPECT_THROW(SigningKey::load(dir.path() + "/missing.pem"), RepositoryError);
}

TEST(RepoSignature, TheExampleKeySignsForTheShippedTrustFile) {
  SigningKey example = SigningKey::load(testing::exampleSigningKeyFile());
  EXPECT_TRUE(testing::shippedTrustedKeys().verifies("x", example.sign("x")));
}

// The trust file decides what runs as root: it is read only when nobody
// else could have written it.
TEST(RepoSignature, ATrustFileOthersCouldHaveWrittenIsRefused) {
  TempDir dir("sig_trust");
  std::string pem = ReadFile(testing::shippedTrustFile());
  std::string good = dir.Write("good.pem", pem);
  chmod(good.c_str(), 0644);
  // The shipped trust file, with mode 0644 and owned by the running user, is expected to yield
  // exactly one key.
  EXPECT_EQ(TrustedKeys::load(good).size(), 1u);

  std::string groupWritable = dir.Write("group.pem", pem);
  chmod(groupWritable.c_str(), 0664);
  std::string link = dir.path() + "/link.pem";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  std::string empty = dir.Write("empty.pem", "no key here\n");
  std::string other = dir.Write("other.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  std::string foreign = dir.Write("foreign.pem", pem);
  chmod(foreign.c_str(), 0644);
  // Gives the file another owner than the running user, so it must be refused even though its mode
  // is 0644.
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  // Each path is refused in turn: group write bit, symbolic link, no key block, a block that is
  // not a usable key, foreign owner, missing file, and a directory.
  for (const std::string& path : {groupWritable, link, empty, other, foreign, dir.path() + "/missing.pem",
                                  dir.path()}) {
    EXPECT_THROW(TrustedKeys::load(path), RepositoryTrustError) << path;
  }
}

}  // namespace
}  // namespace updaterepo
