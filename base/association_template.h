#pragma once
// One association template file: the sections of the file, each an ordered
// list of (key, value) entries, in the line syntax of template_lines.h. A
// header that occurs again continues its section's list. Only sections that
// received an entry appear in the map.

#include <map>
#include <string>
#include <utility>
#include <vector>

using TemplateEntry = std::pair<std::string, std::string>;
using TemplateSection = std::vector<TemplateEntry>;
using Template = std::map<std::string, TemplateSection>;

// Parses the whole text of one template file.
Template ParseTemplate(const std::string& text);

// The entries of `section`, or nullptr when the template has none.
const TemplateSection* FindSection(const Template& tmpl, const std::string& section);

// The value of the first entry of the "template" section (the template's
// name in the logs), "" when that section has no entry.
std::string TemplateTitle(const Template& tmpl);

// A directory entry is a template file when its name contains ".qlt"
// anywhere and no "~" (case-sensitive).
bool IsTemplateFileName(const std::string& name);

