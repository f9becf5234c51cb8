#include "base/pack_text_lines.h"

#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <string_view>

#include "platform/zpkos/os_specific.h"
#include "platform/text/text.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> ReadPackTextLines(const std::string& path) {
  try {
    return SplitPackTextLines(TOSSpecific::CaptureFileLoader(path, false));
  } catch (const TZPKException&) {
    return std::nullopt;
  }
}

bool ForEachPackTextLine(const std::string& path,
                         const std::function<bool(const std::string& line)>& visit) {
  std::string line;
  bool stopped = false;
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    stopped = !visit(line);
    line.clear();
    return !stopped;
  };
  try {
    TOSSpecific::ReadFileChunks(path, 65536, [&](std::string_view chunk) {
      while (!chunk.empty()) {
        size_t end = chunk.find('\n');
        std::string_view part = chunk.substr(0, end);
        line.append(part.substr(0, kMaxPackTextLine - std::min(line.size(), kMaxPackTextLine)));
        if (end == std::string_view::npos) return true;
        chunk.remove_prefix(end + 1);
        if (!finish()) return false;
      }
      return true;
    });
  } catch (const TZPKException&) {
    return false;
  }
  if (!stopped && !line.empty()) finish();
  return true;
}

std::vector<std::string> SplitPackTextLines(const std::string& text) {
  return NORXZPK20::SplitLines(text);
}

std::string ScanUpdateId(const std::vector<std::string>& lines) {
  const std::string idProperty = "NAME=\"identificationCode\"";
  bool inElement = false;
  bool inIdProperty = false;
  bool found = false;
  std::string id;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (contains(line, "INSTANCE CLASSNAME=") && contains(line, "ORXTAM_SystemUpdateElement")) inElement = true;
    if (inElement && contains(line, idProperty)) inIdProperty = true;
    if (inElement && inIdProperty && !found && contains(line, "<VALUE>")) {
      // A value may run over several lines up to its "</VALUE>".
      std::string value = line;
      for (bool closed = contains(line, "</VALUE>"); !closed && i + 1 < lines.size();) {
        value += "\n" + lines[++i];
        closed = contains(lines[i], "</VALUE>");
      }
      size_t start = value.find("<VALUE>") + 7;
      size_t end = value.find("</VALUE>", start);
      id = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
      found = true;
    }
    const std::string& last = lines[i];
    if (inElement && contains(last, "</PROPERTY")) inIdProperty = false;
    if (contains(last, "</INSTANCE")) inElement = false;
  }
  return boost::algorithm::trim_copy(id);
}

