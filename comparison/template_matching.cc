#include "comparison/template_matching.h"

#include "platform/text/text.h"

#include <cctype>
#include <exception>

namespace {

std::string Lower(std::string text) { return NORXZPK20::ToLowerAscii(std::move(text)); }

bool IsFallback(const Template& tmpl) {
  const TemplateSection* section = FindSection(tmpl, "template");
  if (section == nullptr) return false;
  for (const TemplateEntry& entry : *section) {
    if (entry.first == "TName" && entry.second == "Degraded") return true;
  }
  return false;
}

// Walks the "match" entries in file order; false at the first condition that
// does not hold or cannot be read.
bool Satisfies(const TemplateSection& match, ITemplateMatchSubject& update) {
  bool fuzzyName = false;
  bool fuzzyXml = false;
  for (const TemplateEntry& entry : match) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    if (key.empty()) continue;
    std::string name = key.substr(1);
    if (key[0] == 'U') {
      std::string text;
      try {
        text = update.GetPropertyText(name);
      } catch (const std::exception&) {
        return false;  // a property the update lacks cannot match
      }
      bool fuzzy = (name == "Name" && fuzzyName) || (name == "xmlFilename" && fuzzyXml);
      bool holds = fuzzy ? Lower(text).find(Lower(value)) != std::string::npos : text == value;
      if (!holds) return false;
    } else if (key[0] == 'C' && value == "True") {
      if (name == "FuzzyNameMatch") {
        fuzzyName = true;
      } else if (name == "FuzzyxmlFilenameMatch") {
        fuzzyXml = true;
      } else if (name == "UsesDriverFiles") {
        try {
          update.ReadDriverFileList();
        } catch (const std::exception&) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

Template FindMatchingTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                              NORXZPK20::ILogger& logger) {
  const Template* chosen = ChooseTemplate(templates, update, logger);
  return chosen != nullptr ? *chosen : Template();
}

const Template* ChooseTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                               NORXZPK20::ILogger& logger) {
  const Template* fallback = nullptr;
  const Template* best = nullptr;
  for (const Template& tmpl : templates) {
    if (IsFallback(tmpl)) fallback = &tmpl;
    const TemplateSection* match = FindSection(tmpl, "match");
    if (match == nullptr || !Satisfies(*match, update)) continue;
    logger.Log(4, "AssociationFactory::findMatchingTemplate() : Found Template for " +
                      TemplateTitle(tmpl) + "\n");
    if (best == nullptr || match->size() > FindSection(*best, "match")->size()) best = &tmpl;
  }
  return best != nullptr ? best : fallback;
}
