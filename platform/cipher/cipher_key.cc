/*
 * Finds the cipher key file and turns its 16 hexadecimal digits into the 8-byte key. loadCipherKey
 * reads the file through TOSSpecific::ReadPrivateFile, then parses it. Either failure is thrown
 * again as PasswordCipherError carrying the file path, and a parse message never quotes the
 * content.
 */
#include "platform/cipher/cipher_key.h"

#include "platform/cipher/cipher_error.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;

namespace {

// -1 marks a character that is not a hex digit, so the caller can refuse both digits with one
// test.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string cipherKeyFilePath() {
  auto path = TOSSpecific::GetEnv(kCipherKeyFileVariable);
  // An empty value falls back to the default, as if the variable were unset.
  return path && !path->empty() ? *path : kDefaultCipherKeyFile;
}

CipherKey parseCipherKey(const std::string& text) {
  const std::string_view hex = NORXZPK20::TrimView(text);
  // Only the ends are trimmed, so blanks inside the digits count toward the 16.
  if (hex.size() != 16) throw PasswordCipherError("cipher key is not 16 hexadecimal digits");
  CipherKey key{};
  for (size_t i = 0; i < key.size(); ++i) {
    const int high = hexValue(hex[2 * i]);
    const int low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw PasswordCipherError("cipher key is not 16 hexadecimal digits");
    // Two digits per byte, the first as the high nibble: "13" gives 0x13.
    key[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return key;
}

CipherKey loadCipherKey() {
  const std::string path = cipherKeyFilePath();
  std::string content;
  try {
    content = TOSSpecific::ReadPrivateFile(path);
  } catch (const NORXZPK20::TZPKException& e) {
    // Only the exception's text is added. Its content is whatever the OS layer reports.
    throw PasswordCipherError(std::string("cannot use the cipher key file: ") + e.what());
  }
  try {
    return parseCipherKey(content);
  } catch (const PasswordCipherError& e) {
    throw PasswordCipherError("cannot use the cipher key file " + path + ": " + e.what());
  }
}
