#pragma once
// The variables of one template evaluation, by name with their percent signs
// ("%DFN%", "%ExactMatch%"). A missing variable reads as "".

#include <map>
#include <string>

using TemplateVariables = std::map<std::string, std::string>;

// The variable's value, "" when it is not set.
inline std::string VariableValue(const TemplateVariables& variables, const std::string& name) {
  auto it = variables.find(name);
  return it == variables.end() ? std::string() : it->second;
}
