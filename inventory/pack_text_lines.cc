#include "inventory/pack_text_lines.h"

#include "platform/zpkcore/os_specific.h"
#include "platform/text/text.h"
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
  return NORXZPK20::SplitLines(text);
}
