#pragma once
// Passwords in their "secure" text form: the password, zero-padded to whole
// 8-byte blocks, each block DES-encrypted on its own (ECB, no padding block)
// with the installation's key (cipher_key.h), written in base64.
// Every failure (no usable key, a text that is not base64) throws
// PasswordCipherError; no function here yields an empty password for one.

#include <string>
#include <vector>

#include "platform/cipher/base64_text.h"
#include "platform/cipher/cipher_error.h"

// 8 * ceil(length / 8) bytes, 8 for an empty password.
std::vector<unsigned char> encryptPassword(const std::string& password);

// The decrypted blocks, 8 * ceil(length / 8) bytes (a short last block is
// taken zero-padded); empty for empty input. The password is the text up to
// the first zero byte.
std::vector<unsigned char> decryptPassword(const std::vector<unsigned char>& cipherText);

// The secure text of a plain password; the empty password gives "".
std::string secureTextOfPassword(const std::string& password);

// The plain password of a secure text; "" gives the empty password.
std::string passwordOfSecureText(const std::string& secureText);
