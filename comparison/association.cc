#include "comparison/association.h"
#include "platform/text/text.h"

namespace {

template <typename T>
T* Find(const std::vector<std::pair<AssociationProperties::Name, T*>>& list, std::string_view name) {
  for (const auto& [key, value] : list) {
    if (*key == name) return value;
  }
  return nullptr;
}

template <typename T>
bool Contains(const std::vector<std::pair<AssociationProperties::Name, T*>>& list, std::string_view name) {
  for (const auto& entry : list) {
    if (*entry.first == name) return true;
  }
  return false;
}

template <typename T>
void Put(std::vector<std::pair<AssociationProperties::Name, T*>>& list, std::string_view name, T* value) {
  AssociationProperties::Name key = AssociationProperties::Intern(name);
  for (auto& entry : list) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  list.emplace_back(key, value);
}

}  // namespace

Association::Association(const std::string& uid) {
  static const AssociationProperties::Name kUid = AssociationProperties::Intern("uid");
  properties.set(kUid, uid);
}

bool Association::hasProperty(const std::string& name) const {
  return properties.contains(name) || Contains(multiValueRecords, name) || Contains(nodeLists, name);
}

std::string Association::getProperty(const std::string& name) const {
  std::optional<std::string_view> value = properties.find(name);
  if (!value) return std::string();
  return NORXZPK20::TrimRight(*value, " ");
}

void Association::setMultiValueRecord(const std::string& name, MultiValueRecord* record) {
  Put(multiValueRecords, name, record);
}

void Association::setNodeList(const std::string& name, NodeList* list) { Put(nodeLists, name, list); }

MultiValueRecord* Association::getDriverFiles() const { return Find(multiValueRecords, "driverFiles"); }

NodeList* Association::getMultiNode() const { return Find(nodeLists, "multinode"); }
