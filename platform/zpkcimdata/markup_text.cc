/*
 * Escapes text for XML and HTML byte by byte. ASCII bytes go through a switch that escapes the
 * four markup characters and turns disallowed control bytes into '?'. A byte of 0x80 or more is
 * copied only together with a whole sequence that Utf8Length accepts. Otherwise that single byte
 * becomes '?' and the scan resumes at the next byte, so one bad byte never swallows the valid text
 * after it.
 */
#include "platform/zpkcimdata/markup_text.h"

namespace NORXZPK20 {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0.
size_t Utf8Length(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  unsigned int min = 0, code = 0;
  // C0, C1 and F5 to FF can never start an allowed sequence. `min` rejects overlong forms: E0 80
  // 80 decodes to 0, which is below 0x800.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000, code = lead & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // U+FFFE and U+FFFF are not XML characters, even though they are well-formed UTF-8.
  if (code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += '?';
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Tab, LF and CR are the only control characters XML 1.0 allows, so they are kept as they
      // are.
      case '\t': case '\n': case '\r': out += static_cast<char>(c); break;
      default: out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

}  // namespace NORXZPK20
