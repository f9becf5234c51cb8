#pragma once
// The system information that one collection gathers: instances of CIM
// classes with typed property values, in the order they were collected.

#include <string>
#include <vector>

namespace NORXZPK20 {

struct TCollectedProperty {
  std::string name;
  std::string type;   // CIM type name: "string", "uint32", "uint64", "boolean", "datetime"
  std::string value;  // the value in its CIM-XML text form
};

struct TCollectedInstance {
  std::string className;
  std::vector<TCollectedProperty> properties;

  void Add(const std::string& name, const std::string& value, const std::string& type = "string") {
    properties.push_back({name, type, value});
  }
  // The property's value, or nullptr when the instance has no such property.
  const std::string* Find(const std::string& name) const;
};

using TCollectedData = std::vector<TCollectedInstance>;

// The class names of `data`, each once, in the order of their first instance.
std::vector<std::string> ClassNamesOf(const TCollectedData& data);

}  // namespace NORXZPK20
