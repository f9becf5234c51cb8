/*
 * Picks the association template for one update. The chooser reads each template's "match" section
 * once, turning it into conditions, and Choose tests those conditions against the update. The
 * conditions point into the template list and into the chooser's own interned names, so the list
 * must outlive the chooser and must not change. Satisfies walks one template's conditions in file
 * order. Choose keeps the passing template with the most match entries and otherwise returns the
 * last template titled "Degraded".
 */
#include "comparison/template_matching.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace {

// A template without a "template" section is never a fallback.
bool IsFallback(const Template& tmpl) {
  const TemplateSection* section = FindSection(tmpl, "template");
  if (section == nullptr) return false;
  for (const TemplateEntry& entry : *section) {
    if (entry.first == "TName" && entry.second == "Degraded") return true;
  }
  return false;
}

}  // namespace

Template FindMatchingTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                              NORXZPK20::ILogger& logger) {
  const Template* chosen = ChooseTemplate(templates, update, logger);
  return chosen != nullptr ? *chosen : Template();
}

const Template* ChooseTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                               NORXZPK20::ILogger& logger) {
  return TemplateChooser(templates).Choose(update, logger);
}

TemplateChooser::TemplateChooser(const std::vector<Template>& templates) {
  candidates.reserve(templates.size());
  for (const Template& tmpl : templates) {
    Candidate candidate{&tmpl, {}, 0, false, IsFallback(tmpl), TemplateTitle(tmpl)};
    if (const TemplateSection* match = FindSection(tmpl, "match")) {
      candidate.hasMatch = true;
      // matchSize counts every entry, including those that become no condition, so an entry such
      // as Xother still adds weight in the ranking.
      candidate.matchSize = match->size();
      for (const TemplateEntry& entry : *match) {
        const std::string& key = entry.first;
        if (key.empty()) continue;
        // The first letter selects the kind and the rest is the name, so "UName" reads the
        // property Name.
        const std::string_view name = std::string_view(key).substr(1);
        Condition condition{Condition::Kind::kNone, nullptr, &entry.second};
        if (key[0] == 'U') {
          condition.kind = Condition::Kind::kProperty;
          if (name == "Name") condition.fuzzyBy = Condition::Kind::kFuzzyName;
          if (name == "xmlFilename") condition.fuzzyBy = Condition::Kind::kFuzzyXml;
        } else if (key[0] == 'C' && entry.second == "True") {
          // Reached only for C entries whose value is exactly "True". Any other flag name leaves
          // the kind kNone.
          if (name == "FuzzyNameMatch") condition.kind = Condition::Kind::kFuzzyName;
          if (name == "FuzzyxmlFilenameMatch") condition.kind = Condition::Kind::kFuzzyXml;
          if (name == "UsesDriverFiles") condition.kind = Condition::Kind::kDriverFiles;
        }
        auto known = std::find(names.begin(), names.end(), name);
        // The deque never moves earlier strings on emplace_back, so the pointers held by
        // conditions stay valid. Equal names share one address.
        condition.name = known != names.end() ? &*known : &names.emplace_back(name);
        // Entries of any other kind count in matchSize but are never tested.
        if (condition.kind != Condition::Kind::kNone) candidate.conditions.push_back(std::move(condition));
      }
    }
    candidates.push_back(std::move(candidate));
  }
}

// Walks the conditions in file order; false at the first one that does not
// hold or cannot be read. A fuzzy flag counts for the entries after it.
bool TemplateChooser::Satisfies(const std::vector<Condition>& conditions, ITemplateMatchSubject& update) {
  bool fuzzyName = false;
  bool fuzzyXml = false;
  for (const Condition& condition : conditions) {
    switch (condition.kind) {
      case Condition::Kind::kProperty: {
        const std::string* text;
        try {
          text = &update.GetPropertyText(*condition.name);
        } catch (const std::exception&) {
          return false;  // a property the update lacks cannot match
        }
        // A fuzzy flag affects only U entries after it. With CFuzzyNameMatch before UName=lan, the
        // name "XLANY" matches; in the reverse order the comparison is exact.
        bool fuzzy = (condition.fuzzyBy == Condition::Kind::kFuzzyName && fuzzyName) ||
                     (condition.fuzzyBy == Condition::Kind::kFuzzyXml && fuzzyXml);
        bool holds = fuzzy ? NORXZPK20::ContainsNoCase(*text, *condition.value) : *text == *condition.value;
        if (!holds) return false;
        break;
      }
      case Condition::Kind::kFuzzyName:
        fuzzyName = true;
        break;
      case Condition::Kind::kFuzzyXml:
        fuzzyXml = true;
        break;
      case Condition::Kind::kDriverFiles:
        try {
          // Only whether the list can be read matters; its contents are not checked.
          update.ReadDriverFileList();
        } catch (const std::exception&) {
          return false;
        }
        break;
      case Condition::Kind::kNone:
        break;
    }
  }
  return true;
}

const Template* TemplateChooser::Choose(ITemplateMatchSubject& update, NORXZPK20::ILogger& logger) const {
  const Template* fallback = nullptr;
  const Candidate* best = nullptr;
  for (const Candidate& candidate : candidates) {
    // This is overwritten at every fallback met, so the last one in the list wins, whether it
    // matches or not.
    if (candidate.fallback) fallback = candidate.tmpl;
    if (!candidate.hasMatch || !Satisfies(candidate.conditions, update)) continue;
    if (logger.GetLevel() >= 4) {
      logger.Log(4, "AssociationFactory::findMatchingTemplate() : Found Template for " + candidate.title + "\n");
    }
    // Only a strictly greater count replaces the best, so the earlier template wins ties. Sizes 3,
    // 3, 4 pick the third; sizes 4, 3 pick the first.
    if (best == nullptr || candidate.matchSize > best->matchSize) best = &candidate;
  }
  return best != nullptr ? best->tmpl : fallback;
}
