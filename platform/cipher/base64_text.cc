/*
 * Converts bytes to and from standard base64 text. Encoding packs up to three bytes into a 24-bit
 * group and writes four characters, using "=" for those a short last group lacks. Decoding first
 * checks where the "=" begin and whether the length can be whole bytes. It then gathers six bits
 * per character and writes a byte whenever eight are gathered. The decode table is built at
 * compile time from the same alphabet and holds -1 for every other byte.
 */
#include "platform/cipher/base64_text.h"

#include <array>

#include "platform/cipher/cipher_error.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeDecodeTable() {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}

constexpr std::array<signed char, 256> kDecodeTable = makeDecodeTable();

}  // namespace

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
  std::string text;
  // Four characters per started group of three bytes: 5 bytes give 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    // One byte 'f' (0x66) gives the group 0x660000. Its top 6-bit fields, 25 and 38, write "Zg",
    // then two "=" follow.
    unsigned group = unsigned{bytes[i]} << 16;
    if (left > 1) group |= unsigned{bytes[i + 1]} << 8;
    if (left > 2) group |= bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::vector<unsigned char> decodeBase64(const std::string& text) {
  size_t dataLength = text.find('=');
  if (dataLength == std::string::npos) dataLength = text.size();
  // Every character from the first "=" on is padding. The next check makes sure none of them is
  // data.
  const size_t padding = text.size() - dataLength;
  const size_t lastGroup = dataLength % 4;  // data characters of a short last group
  if (text.find_first_not_of('=', dataLength) != std::string::npos) {
    throw PasswordCipherError("secure text is not valid base64: \"=\" before its end");
  }
  // A lone last character holds only 6 bits, not a byte. Padding may be absent or exactly fill the
  // group. "Zg===" has 2 data characters and 3 "=" against 2 allowed, so it is refused.
  if (lastGroup == 1 || padding > (4 - lastGroup) % 4) {
    throw PasswordCipherError("secure text is not valid base64: wrong length");
  }

  std::vector<unsigned char> bytes;
  bytes.reserve(dataLength / 4 * 3 + 2);
  unsigned bits = 0;
  int bitCount = 0;
  for (size_t i = 0; i < dataLength; ++i) {
    const int value = kDecodeTable[static_cast<unsigned char>(text[i])];
    if (value < 0) {
      throw PasswordCipherError("secure text is not valid base64: character " +
                                std::to_string(i + 1) + " is outside the alphabet");
    }
    bits = (bits << 6) | static_cast<unsigned>(value);
    bitCount += 6;
    // After two characters, 12 bits are gathered: the top 8 become a byte and 4 remain.
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> bitCount));
      // Keeps only the bits not yet written, so bits never holds more than 13 bits.
      bits &= (1u << bitCount) - 1;
    }
  }
  // The bits left over (2 or 4) are the unused low bits: ignored.
  return bytes;
}
