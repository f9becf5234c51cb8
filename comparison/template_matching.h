#pragma once
// The choice of the association template for one update of the update pack.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "base/association_template.h"
#include "platform/zpkcore/logger.h"

// What the choice reads of one update instance. Both calls throw (a
// TZPKException from the CIM model) when the instance cannot deliver.
class ITemplateMatchSubject {
 public:
  virtual ~ITemplateMatchSubject() = default;
  // The property's value as text (decimal for numbers); valid until the next
  // call. The chooser asks for a name by the same text object each time.
  virtual const std::string& GetPropertyText(const std::string& name) = 0;
  // Reads the "driverFiles" property as a list of values.
  virtual void ReadDriverFileList() = 0;
};

// The choice over one list of templates, with what it needs of each template
// read once: the list must not change while the chooser is used.
class TemplateChooser {
 public:
  explicit TemplateChooser(const std::vector<Template>& templates);
  // Its conditions point into it.
  TemplateChooser(const TemplateChooser&) = delete;
  TemplateChooser& operator=(const TemplateChooser&) = delete;
  // As ChooseTemplate over the list.
  const Template* Choose(ITemplateMatchSubject& update, NORXZPK20::ILogger& logger) const;

 private:
  // One "match" entry that counts: U<name> or C<name> with "True".
  struct Condition {
    enum class Kind { kProperty, kFuzzyName, kFuzzyXml, kDriverFiles, kNone } kind;
    // The property of a U entry: one text for each name, so a subject may
    // know a name it was asked for by its address.
    const std::string* name;
    const std::string* value;  // what it must equal, or contain (any case) when fuzzy
    // The fuzzy flag that makes a U entry's comparison a search, if any.
    Kind fuzzyBy = Kind::kNone;
  };
  struct Candidate {
    const Template* tmpl;
    std::vector<Condition> conditions;  // in file order
    std::size_t matchSize;              // entries of the "match" section
    bool hasMatch;
    bool fallback;
    std::string title;
  };
  static bool Satisfies(const std::vector<Condition>& conditions, ITemplateMatchSubject& update);

  std::vector<Candidate> candidates;
  std::deque<std::string> names;  // each condition name once; elements stay where they are
};

// The template whose "match" section the update satisfies; among several,
// the one with the most "match" entries, the earlier on equal counts. With
// no candidate, the last template named "Degraded", else an empty Template.
// A condition that cannot be evaluated makes its template no candidate.
Template FindMatchingTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                              NORXZPK20::ILogger& logger);
// The same choice as the element of `templates` it is; nullptr for the empty template.
const Template* ChooseTemplate(const std::vector<Template>& templates, ITemplateMatchSubject& update,
                               NORXZPK20::ILogger& logger);
