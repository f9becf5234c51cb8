/*
 * Builds a Template by appending each (section, key, value) that WalkTemplateLines reports to the
 * end of that section's list, so entries keep their order in the text; the lookups below only read
 * the result.
 */
#include "base/association_template.h"

#include "base/template_lines.h"

Template ParseTemplate(const std::string& text) {
  Template tmpl;
  // A header that occurs again continues the same list.
  WalkTemplateLines(text, {nullptr, [&tmpl](const std::string& section, std::string key,
                                            std::string value) {
                      tmpl[section].emplace_back(std::move(key), std::move(value));
                    }});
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
  // Both tests are plain substring searches, so "x.qlt.bak" passes and "x.qlt~" fails.
  return name.find(".qlt") != std::string::npos && name.find('~') == std::string::npos;
}

