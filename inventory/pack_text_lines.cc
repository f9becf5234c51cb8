/*
 * Reads a whole file and splits it at line feeds, dropping one trailing carriage return from each
 * line; a file that cannot be read gives nothing.
 */
#include "inventory/pack_text_lines.h"

#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

std::optional<std::vector<std::string>> ReadPackTextLines(const std::string& path) {
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader(path, false);
  } catch (const TZPKException&) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line feed starts no empty last line, and an empty file gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}
