/*
 * Keeps every text of a record in one string: each add appends the name, the offered version and,
 * if there is one, the installed text there, and stores only their offsets and lengths.
 */
#include "comparison/multi_value_record.h"

MultiValueRecord::Place MultiValueRecord::keep(const std::string& value) {
  // The offset is the string's length before appending; for example, texts "ab" then "xyz" give
  // Place{2,3}.
  Place place{static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(value.size())};
  texts.append(value);
  return place;
}

void MultiValueRecord::add(const std::string& name, const std::string& offered,
                           const std::string& installedText, bool asString) {
  entries.push_back({keep(name), keep(offered)});
  if (installedText.empty()) return;
  installed.push_back({keep(installedText), asString});
}

std::string MultiValueRecord::getInstalled(std::size_t i) const {
  return i < installed.size() ? text(installed[i].text) : std::string();
}

bool MultiValueRecord::getCompareAsString(std::size_t i) const {
  return i < installed.size() && installed[i].compareAsString;
}
