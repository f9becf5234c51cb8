#pragma once
// The DES key of the password cipher. It is a setting of the installation,
// never part of the program: a file holding 16 hexadecimal digits (an
// optional line end after them), readable and writable by its owner alone
// (root, or the user the program runs as). Every program that reads or
// writes secure texts must be given the same key.

#include <array>
#include <string>

using CipherKey = std::array<unsigned char, 8>;

inline constexpr const char kDefaultCipherKeyFile[] = "/etc/qlpki/cipher.key";
// Names another key file in place of the default one.
inline constexpr const char kCipherKeyFileVariable[] = "QLPKI_CIPHER_KEY_FILE";

// The key file to use: the variable's value when set and not empty, else the default.
std::string cipherKeyFilePath();

// The key of the key file. Throws PasswordCipherError (naming the file, never
// its content) when the file is missing, others may read or write it, or it
// does not hold exactly 16 hexadecimal digits.
CipherKey loadCipherKey();

// The key written as 16 hexadecimal digits, surrounding blanks and line ends
// allowed. Throws PasswordCipherError otherwise.
CipherKey parseCipherKey(const std::string& text);
