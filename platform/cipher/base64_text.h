#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "=" padding:
// the text form of encrypted passwords.

#include <string>
#include <vector>

// Encodes `bytes`; the unused low bits of the last character are zero and
// "=" pads the text to a multiple of 4 characters.
std::string encodeBase64(const std::vector<unsigned char>& bytes);

// Decodes `text`. Missing final "=" are supplied and the unused low bits of
// the last data character are ignored (texts written earlier may carry bits
// there). Throws PasswordCipherError for a character outside the alphabet, a
// "=" before the end, more "=" than a group needs, or a lone last character.
std::vector<unsigned char> decodeBase64(const std::string& text);
