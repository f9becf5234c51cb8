#include "comparison/association_template.h"

#include <algorithm>

namespace {

// Adds one line to `tmpl`; `section` is the current section name.
void ParseLine(const std::string& line, std::string& section, Template& tmpl) {
  if (line.empty() || line[0] == '#') return;
  if (line[0] == '[') {
    std::string::size_type close = line.find(']');
    section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    return;
  }
  std::string::size_type colon = line.find(':');
  if (colon == std::string::npos || section.empty()) return;
  std::string key = line.substr(0, colon);
  // One blank is expected after the colon; the value starts behind it.
  std::string value = colon + 2 < line.size() ? line.substr(colon + 2) : std::string();
  tmpl[section].emplace_back(std::move(key), std::move(value));
}

}  // namespace

Template ParseTemplate(const std::string& text) {
  Template tmpl;
  std::string section;
  // A line ends at a line feed; after each line is cut off, the first carriage
  // return left anywhere in the rest of the text is deleted. With CR LF line
  // ends this leaves the CR on the first line only, which is harmless for a
  // comment or a section header.
  //
  // The text is walked in place: every deletion takes the first carriage
  // return not yet deleted at or after the current line, so the deleted ones
  // from there on are exactly those before `deletedEnd`.
  std::string::size_type deletedEnd = 0;
  bool noMoreReturns = false;
  std::string line;
  for (std::string::size_type pos = 0, lf = text.find('\n'); lf != std::string::npos;
       lf = text.find('\n', pos)) {
    line.clear();
    for (std::string::size_type i = pos; i < lf; ++i) {
      if (text[i] != '\r' || i >= deletedEnd) line += text[i];
    }
    pos = lf + 1;
    if (!noMoreReturns) {
      std::string::size_type cr = text.find('\r', std::max(deletedEnd, pos));
      if (cr == std::string::npos) {
        noMoreReturns = true;
      } else {
        deletedEnd = cr + 1;
      }
    }
    ParseLine(line, section, tmpl);
  }
  return tmpl;
}

const TemplateSection* FindSection(const Template& tmpl, const std::string& section) {
  auto it = tmpl.find(section);
  return it == tmpl.end() ? nullptr : &it->second;
}

std::string TemplateTitle(const Template& tmpl) {
  const TemplateSection* section = FindSection(tmpl, "template");
  return section == nullptr || section->empty() ? std::string() : section->front().second;
}

bool IsTemplateFileName(const std::string& name) {
  return name.find(".qlt") != std::string::npos && name.find('~') == std::string::npos;
}

