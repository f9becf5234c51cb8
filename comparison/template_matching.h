#pragma once
// The choice of the association template for one update of the update pack.

#include <string>
#include <vector>

#include "base/association_template.h"
#include "platform/zpkcore/logger.h"

// What the choice reads of one update instance. Both calls throw (a
// TZPKException from the CIM model) when the instance cannot deliver.
class ITemplateMatchSubject {
 public:
  virtual ~ITemplateMatchSubject() = default;
  // The property's value as text (decimal for numbers).
  virtual std::string GetPropertyText(const std::string& name) = 0;
  // Reads the "driverFiles" property as a list of values.
  virtual void ReadDriverFileList() = 0;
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
