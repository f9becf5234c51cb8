#pragma once
// The line syntax of the association template files, shared by every file
// written in it (the templates themselves and the query's exceptions file):
//   # comment
//   [section]
//   key: value
// A line ends at a line feed; the text after the last line feed is never
// read. After each line is cut off, the first carriage return left anywhere
// in the rest of the text is deleted, so with CR LF line ends only the first
// line keeps its CR. A header's name runs from its second character to the
// first "]" (the rest of the line without one; "[]" is the empty name). An
// entry's key keeps every character before the first ":" (blanks included);
// its value starts two characters after that ":", so "key:value" loses the
// first character of its value. Entries before the first header or under an
// empty section name are not reported; nor are comments, empty lines and
// lines without ":".

#include <functional>
#include <string>
#include <string_view>

struct TemplateLineHandlers {
  // Every section header, the empty name included, in file order.
  std::function<void(const std::string& name)> onSection;
  // Every entry under a section with a non-empty name, in file order.
  std::function<void(const std::string& section, std::string key, std::string value)> onEntry;
};

// Walks the whole text once, in time linear in its length.
void WalkTemplateLines(std::string_view text, const TemplateLineHandlers& handlers);
