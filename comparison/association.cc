#include "comparison/association.h"
#include "platform/text/text.h"

#include <utility>

Association::Association(const std::string& uid) { properties["uid"] = uid; }

void Association::setProperty(const std::string& name, std::string value) {
  properties[name] = std::move(value);
}

bool Association::hasProperty(const std::string& name) const {
  return properties.count(name) != 0 || multiValueRecords.count(name) != 0 ||
         nodeLists.count(name) != 0;
}

std::string Association::getProperty(const std::string& name) const {
  auto it = properties.find(name);
  if (it == properties.end()) return std::string();
  return NORXZPK20::TrimRight(it->second, " ");
}

void Association::setMultiValueRecord(const std::string& name, MultiValueRecord* record) {
  multiValueRecords[name] = record;
}

void Association::setNodeList(const std::string& name, NodeList* list) { nodeLists[name] = list; }

MultiValueRecord* Association::getDriverFiles() const {
  auto it = multiValueRecords.find("driverFiles");
  return it == multiValueRecords.end() ? nullptr : it->second;
}

NodeList* Association::getMultiNode() const {
  auto it = nodeLists.find("multinode");
  return it == nodeLists.end() ? nullptr : it->second;
}
