#include "platform/zpkcimdata/collected_data.h"

#include <algorithm>

namespace NORXZPK20 {

const std::string* TCollectedInstance::Find(const std::string& name) const {
  for (const auto& property : properties) {
    if (property.name == name) return &property.value;
  }
  return nullptr;
}

std::vector<std::string> ClassNamesOf(const TCollectedData& data) {
  std::vector<std::string> names;
  for (const auto& instance : data) {
    if (std::find(names.begin(), names.end(), instance.className) == names.end()) {
      names.push_back(instance.className);
    }
  }
  return names;
}

}  // namespace NORXZPK20
