/*
 * Splits update-pack text into lines, from a whole string or from a file read in 64 KiB chunks
 * with the unfinished line carried from one chunk to the next, and scans those lines for an update
 * id. UpdateIdScanner keeps its flags between feed calls, so ScanUpdateId and callers that stream
 * a file with ForEachPackTextLine drive the same scanner and read id() once feeding ends.
 */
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

bool ForEachPackTextLine(const std::string& path,
                         const std::function<bool(const std::string& line)>& visit) {
  std::string line;
  bool stopped = false;
  auto finish = [&] {
    // Only one trailing CR is removed, so a line ending "1\r\r" is handed on as "1\r".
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
        // The cap counts what line already holds: once it reaches kMaxPackTextLine nothing more is
        // appended, and the rest of that line up to its line feed is dropped.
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
  // A last line without a line feed is still visited, unless visit has already asked to stop.
  if (!stopped && !line.empty()) finish();
  return true;
}

std::vector<std::string> SplitPackTextLines(const std::string& text) {
  return NORXZPK20::SplitLines(text);
}

bool UpdateIdScanner::feed(const std::string& line) {
  if (found_) return false;
  if (inValue_) {
    value_ += "\n" + line;
    if (contains(line, "</VALUE>")) found_ = true;
    return !found_;
  }
  if (contains(line, "INSTANCE CLASSNAME=") && contains(line, "ORXTAM_SystemUpdateElement")) inElement_ = true;
  if (inElement_ && contains(line, "NAME=\"identificationCode\"")) inIdProperty_ = true;
  if (inElement_ && inIdProperty_ && contains(line, "<VALUE>")) {
    // A value may run over several lines up to its "</VALUE>".
    value_ = line;
    found_ = contains(line, "</VALUE>");
    inValue_ = !found_;
    return !found_;
  }
  if (inElement_ && contains(line, "</PROPERTY")) inIdProperty_ = false;
  if (contains(line, "</INSTANCE")) inElement_ = false;
  return true;
}

std::string UpdateIdScanner::id() const {
  if (!found_ && !inValue_) return "";
  // Seven is the length of "<VALUE>"; value_ always holds it when found_ or inValue_ is set,
  // because it is copied from the line that matched.
  size_t start = value_.find("<VALUE>") + 7;
  size_t end = value_.find("</VALUE>", start);
  return boost::algorithm::trim_copy(value_.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::string ScanUpdateId(const std::vector<std::string>& lines) {
  UpdateIdScanner scanner;
  for (const std::string& line : lines) {
    if (!scanner.feed(line)) break;
  }
  return scanner.id();
}
