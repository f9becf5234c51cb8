#pragma once
// The variables of one template evaluation, by name with their percent signs
// ("%DFN%", "%ExactMatch%"). A missing variable reads as "".

#include <map>
#include <string>

using TemplateVariables = std::map<std::string, std::string>;

// The variable's value, "" when it is not set; valid while the variables
// stay as they are.
inline const std::string& VariableValue(const TemplateVariables& variables, const std::string& name) {
  static const std::string kUnset;
  auto it = variables.find(name);
  return it == variables.end() ? kUnset : it->second;
}
