#include "base/template_lines.h"

#include <algorithm>

namespace {

void ParseLine(const std::string& line, std::string& section, const TemplateLineHandlers& handlers) {
  if (line.empty() || line[0] == '#') return;
  if (line[0] == '[') {
    std::string::size_type close = line.find(']');
    section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (handlers.onSection) handlers.onSection(section);
    return;
  }
  std::string::size_type colon = line.find(':');
  if (colon == std::string::npos || section.empty()) return;
  std::string key = line.substr(0, colon);
  // One blank is expected after the colon; the value starts behind it.
  std::string value = colon + 2 < line.size() ? line.substr(colon + 2) : std::string();
  if (handlers.onEntry) handlers.onEntry(section, std::move(key), std::move(value));
}

}  // namespace

void WalkTemplateLines(std::string_view text, const TemplateLineHandlers& handlers) {
  std::string section;
  // After each line is cut off, the first carriage return left in the rest
  // is deleted. The text is walked in place: every deletion takes the first
  // carriage return not yet deleted at or after the current line, so the
  // deleted ones from there on are exactly those before `deletedEnd`.
  std::string_view::size_type deletedEnd = 0;
  bool noMoreReturns = false;
  std::string line;
  for (std::string_view::size_type pos = 0, lf = text.find('\n'); lf != std::string_view::npos;
       lf = text.find('\n', pos)) {
    line.clear();
    for (std::string_view::size_type i = pos; i < lf; ++i) {
      if (text[i] != '\r' || i >= deletedEnd) line += text[i];
    }
    pos = lf + 1;
    if (!noMoreReturns) {
      std::string_view::size_type cr = text.find('\r', std::max(deletedEnd, pos));
      if (cr == std::string_view::npos) {
        noMoreReturns = true;
      } else {
        deletedEnd = cr + 1;
      }
    }
    ParseLine(line, section, handlers);
  }
}
