/*
 * Tests the password cipher against a published DES known-answer vector. It checks the block
 * layout, base64 round trips, older text forms and key-file failures. Each cipher test writes its
 * own key file into a temporary directory and points the key variable at it through a
 * TVariablesEnv installed by TScopedOSEnv, so cipherKeyFilePath returns the test's file. The
 * Base64Text tests call the coder directly and need no key.
 */
#include "platform/cipher/password_cipher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/cipher/cipher_key.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/variables_env.h"
#include "platform/testing/temp_dir.h"

namespace {

using NORXZPK20::TOSSpecific;
using Bytes = std::vector<unsigned char>;

// A published DES known-answer vector.
const char kKnownKey[] = "133457799BBCDFF1";
const Bytes kKnownPlain = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const Bytes kKnownCipher = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};

class PasswordCipherTest : public testing::Test {
 protected:
  void SetUp() override {
    // Mode 0600 lets only the owner read and write, which the key loader accepts.
    writeKeyFile(std::string(kKnownKey) + "\n", 0600);
    variables_.Set(kCipherKeyFileVariable, keyPath());
  }

  std::string keyPath() const { return dir_ + "/cipher.key"; }
  void writeKeyFile(const std::string& content, mode_t mode) {
    std::ofstream(keyPath(), std::ios::binary | std::ios::trunc) << content;
    chmod(keyPath().c_str(), mode);
  }

  TempDir tmp_{"cipher_test"};
  std::string dir_ = tmp_.path();
  NORXZPK20::TVariablesEnv variables_;
  // Declared after variables_, so it is built after and destroyed before the variables it points
  // to.
  NORXZPK20::TScopedOSEnv scope_{&variables_};
};

TEST_F(PasswordCipherTest, KnownAnswerAndBlocksAreEncryptedAlone) {
  const std::string plain(kKnownPlain.begin(), kKnownPlain.end());
  // The plain text fills exactly one block, so zero padding does not change the known answer.
  EXPECT_EQ(encryptPassword(plain), kKnownCipher);
  EXPECT_EQ(decryptPassword(kKnownCipher), kKnownPlain);

  // ECB: equal blocks give equal cipher blocks, whatever precedes them.
  Bytes twice = kKnownCipher;
  twice.insert(twice.end(), kKnownCipher.begin(), kKnownCipher.end());
  EXPECT_EQ(encryptPassword(plain + plain), twice);
}

TEST_F(PasswordCipherTest, CipherTextIsWholeZeroPaddedBlocks) {
  EXPECT_EQ(encryptPassword("").size(), 8u);
  EXPECT_EQ(encryptPassword("12345678").size(), 8u);
  EXPECT_EQ(encryptPassword("123456789").size(), 16u);
  // A short last block is decrypted as if zero-padded.
  Bytes shortTail = encryptPassword("abcdefgh");
  shortTail.push_back(0x42);
  // 9 bytes of cipher text make 2 blocks, so 16 bytes come back.
  EXPECT_EQ(decryptPassword(shortTail).size(), 16u);
  EXPECT_EQ(decryptPassword({}), Bytes{});
}

TEST_F(PasswordCipherTest, SecureTextsRoundTrip) {
  // 8 cipher bytes give 12 characters, 16 give 24 and 24 give 32. Passwords of up to 8 characters
  // make one block; 9 or 17 characters make two or three.
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {"x", 12}, {"pass wd", 12}, {"p@ss:w0", 12}, {"12345678", 12},
      {"123456789", 24}, {"seventeen chars!!", 32},
  };
  for (const auto& [password, length] : cases) {
    const std::string secure = secureTextOfPassword(password);
    EXPECT_EQ(secure.size(), length) << password;
    EXPECT_EQ(passwordOfSecureText(secure), password) << secure;
  }
  EXPECT_EQ(secureTextOfPassword("12345678").back(), '=');
  EXPECT_THAT(secureTextOfPassword("123456789"), testing::EndsWith("=="));
}

TEST_F(PasswordCipherTest, OlderSecureTextFormsAreRead) {
  const std::string secure = secureTextOfPassword("12345678");  // 11 data characters and "="
  // Dropping the "=" still decodes, since missing padding is supplied.
  EXPECT_EQ(passwordOfSecureText(secure.substr(0, 11)), "12345678");

  // The last data character carries 2 unused low bits; set them.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string withBits = secure;
  // ORing 3 sets the low two bits of the character's index. With 16 bits carried in 18, those bits
  // are unused.
  withBits[10] = alphabet[alphabet.find(secure[10]) | 3];
  ASSERT_NE(withBits, secure);
  EXPECT_EQ(passwordOfSecureText(withBits), "12345678");
}

TEST_F(PasswordCipherTest, KeyProblemsAreErrorsNotEmptyPasswords) {
  const std::string secure = secureTextOfPassword("secret");
  const std::pair<std::string, mode_t> badFiles[] = {
      {std::string(kKnownKey) + "\n", 0640},  // group may read it
      {std::string(kKnownKey) + "\n", 0602},  // others may write it
      {"133457799BBCDFFG\n", 0600},           // not hexadecimal
      {"133457799BBCDF\n", 0600},             // too short
      {"133457799BBCDFF10\n", 0600},          // too long
      {"1334577 99BBCDFF1\n", 0600},
      {"", 0600},
  };
  for (const auto& [content, mode] : badFiles) {
    writeKeyFile(content, mode);
    try {
      passwordOfSecureText(secure);
      ADD_FAILURE() << "accepted key file " << content;
    } catch (const PasswordCipherError& e) {
      // The error must name the key file but never quote the first 8 characters of the content.
      EXPECT_THAT(e.what(), testing::HasSubstr(keyPath()));
      if (!content.empty()) {
        EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr(content.substr(0, 8))));
      }
    }
    // Encryption loads the key too, so it fails the same way.
    EXPECT_THROW(secureTextOfPassword("secret"), PasswordCipherError);
  }

  // A path with no file must fail both encryption and decryption.
  variables_.Set(kCipherKeyFileVariable, dir_ + "/missing.key");
  EXPECT_THROW(encryptPassword("secret"), PasswordCipherError);
  EXPECT_THROW(passwordOfSecureText(secure), PasswordCipherError);
}

TEST_F(PasswordCipherTest, KeyFileMayHaveSurroundingBlanksAndLowerCase) {
  const std::string secure = secureTextOfPassword("secret");
  // Mode 0400, lower-case digits and surrounding blanks and line ends are all accepted.
  writeKeyFile("  133457799bbcdff1\r\n", 0400);
  EXPECT_EQ(passwordOfSecureText(secure), "secret");
  EXPECT_EQ(cipherKeyFilePath(), keyPath());
  variables_.Set(kCipherKeyFileVariable, "");
  EXPECT_EQ(cipherKeyFilePath(), "/etc/qlpki/cipher.key");
}

TEST(Base64Text, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="}, {"\xfb\xef", "++8="},
  };
  for (const auto& [plain, text] : cases) {
    const Bytes bytes(plain.begin(), plain.end());
    EXPECT_EQ(encodeBase64(bytes), text);
    EXPECT_EQ(decodeBase64(text), bytes) << text;
  }
  // Unpadded texts are read as if the "=" were present.
  EXPECT_EQ(decodeBase64("Zg"), Bytes{'f'});
  EXPECT_EQ(decodeBase64("Zm8"), (Bytes{'f', 'o'}));
  EXPECT_EQ(decodeBase64("Zm9="), (Bytes{'f', 'o'}));  // non-zero unused bits
}

TEST(Base64Text, MalformedTextsAreRefused) {
  // Each text breaks one rule. "!", "-", a leading blank, a trailing line end and the non-ASCII
  // bytes fall outside the alphabet. "Z" and "Zm9vY" leave a lone character. "Zg=a" has data after
  // "=". "Zm9v=", "Zg===" and "=" alone have more padding than their group allows.
  for (const char* text : {"Zg!=", "Z", "Zm9vY", "Zg=a", "Zm9v=", "Zg===", " Zg==", "Zg==\n",
                           "=", "Zm-v", "Zm\xc3\xa9v"}) {
    EXPECT_THROW(decodeBase64(text), PasswordCipherError) << text;
  }
}

}  // namespace
