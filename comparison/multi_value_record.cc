#include "comparison/multi_value_record.h"

void MultiValueRecord::add(const std::string& name, const std::string& offered,
                           const std::string& installedText, bool asString) {
  entries.emplace_back(name, offered);
  if (installedText.empty()) return;
  installed.push_back({installedText, asString});
}

std::string MultiValueRecord::getInstalled(std::size_t i) const {
  return i < installed.size() ? installed[i].text : std::string();
}

bool MultiValueRecord::getCompareAsString(std::size_t i) const {
  return i < installed.size() && installed[i].compareAsString;
}
