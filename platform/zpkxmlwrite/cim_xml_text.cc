/*
 * Escapes text for CIM-XML in one pass. Runs of plain bytes are copied in bulk by the flush
 * lambda. Only a special character, or a byte that does not start an allowed UTF-8 sequence,
 * breaks the run for an entity or U+FFFD. ValidSequence decides which multibyte sequences pass.
 */
#include "platform/zpkxmlwrite/cim_xml_text.h"

#include <cstdint>

namespace NORXZPK20 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at `text[i]` whose code point
// XML 1.0 allows, or 0.
size_t ValidSequence(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t length;
  std::uint32_t cp;
  // Leads 0x80-0xC1 and 0xF5-0xFF are refused at once; starting at 0xC2 already excludes overlong
  // two-byte forms, so only three- and four-byte lengths need the overlong test below.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so nothing is read past the view.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return length;
}

}  // namespace

void TCIMXMLText::AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  size_t plainFrom = 0;
  auto flush = [&](size_t upTo) {
    out.append(text.data() + plainFrom, upTo - plainFrom);
  };
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      case '\r': entity = "&#13;"; break;  // a bare CR would be read back as LF
      case '\n': entity = attribute ? "&#10;" : nullptr; break;
      case '\t': entity = attribute ? "&#9;" : nullptr; break;
      default: break;
    }
    if (entity != nullptr) {
      flush(i);
      out += entity;
      plainFrom = ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x80) {
      ++i;
      continue;
    }
    // Outside attributes LF and tab got no entity above, so they stay in the plain run.
    if (c == '\n' || c == '\t') {
      ++i;
      continue;
    }
    size_t length = c >= 0x80 ? ValidSequence(text, i) : 0;
    if (length > 0) {
      i += length;
      continue;
    }
    // Any other byte is replaced on its own. With bytes 0xC3 0x41 the lead fails ValidSequence and
    // becomes U+FFFD, then 0x41 is copied as ASCII.
    flush(i);
    out += kReplacement;
    plainFrom = ++i;
  }
  flush(text.size());
}

}  // namespace NORXZPK20
