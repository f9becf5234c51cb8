#include "comparison/template_lines.h"

#include <algorithm>
#include <vector>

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
  // Positions of the carriage returns deleted so far, ascending. Each
  // deletion takes the first CR at or after the start of the rest; every CR
  // between that start and the last deleted one is therefore deleted
  // already, so the next search can begin behind the last deletion.
  std::vector<std::string_view::size_type> deleted;
  std::size_t nextDeleted = 0;
  std::string_view::size_type searchFrom = 0;
  std::string_view::size_type start = 0;
  for (auto lf = text.find('\n', start); lf != std::string_view::npos; lf = text.find('\n', start)) {
    std::string line;
    line.reserve(lf - start);
    auto from = start;
    while (nextDeleted < deleted.size() && deleted[nextDeleted] < lf) {
      line.append(text.substr(from, deleted[nextDeleted] - from));
      from = deleted[nextDeleted] + 1;
      ++nextDeleted;
    }
    line.append(text.substr(from, lf - from));
    start = lf + 1;
    auto cr = text.find('\r', std::max(start, searchFrom));
    if (cr != std::string_view::npos) {
      deleted.push_back(cr);
      searchFrom = cr + 1;
    } else {
      searchFrom = text.size();
    }
    ParseLine(line, section, handlers);
  }
}
