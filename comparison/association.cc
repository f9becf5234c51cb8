/*
 * An Association keeps a uid and other text properties in AssociationProperties, plus a list of
 * attached entries. Each entry is a name with an optional MultiValueRecord pointer and an optional
 * NodeList pointer. Setters find an entry by name with a linear search and update it, or append a
 * new one. Getters search the same way and return null when nothing is found.
 */
#include "comparison/association.h"
#include "platform/text/text.h"

namespace {

// The names records are attached under, interned once.
AssociationProperties::Name AttachedName(std::string_view name) {
  // These are interned once, on the first call. The two names that getDriverFiles and getMultiNode
  // look up reuse them, and any other name is interned anew.
  static const AssociationProperties::Name kDriverFiles = AssociationProperties::Intern("driverFiles");
  static const AssociationProperties::Name kMultiNode = AssociationProperties::Intern("multinode");
  if (name == *kDriverFiles) return kDriverFiles;
  if (name == *kMultiNode) return kMultiNode;
  return AssociationProperties::Intern(name);
}

}  // namespace

Association::Association(const std::string& uid) {
  static const AssociationProperties::Name kUid = AssociationProperties::Intern("uid");
  properties.set(kUid, uid);
}

Association::Attached* Association::attachedNamed(std::string_view name) {
  for (Attached& entry : attached) {
    if (*entry.name == name) return &entry;
  }
  return nullptr;
}

const Association::Attached* Association::attachedNamed(std::string_view name) const {
  return const_cast<Association*>(this)->attachedNamed(name);
}

bool Association::hasProperty(const std::string& name) const {
  // Attached names count as properties. For a name that has only a record or a list, getProperty
  // still returns an empty string.
  if (properties.contains(name)) return true;
  return attachedNamed(name) != nullptr;
}

std::string Association::getProperty(const std::string& name) const {
  std::optional<std::string_view> value = properties.find(name);
  if (!value) return std::string();
  return NORXZPK20::TrimRight(*value, " ");
}

std::string Association::getProperty(AssociationProperties::Name name) const {
  std::optional<std::string_view> value = properties.find(name);
  if (!value) return std::string();
  return NORXZPK20::TrimRight(*value, " ");
}

void Association::setMultiValueRecord(const std::string& name, MultiValueRecord* record) {
  if (Attached* entry = attachedNamed(name)) {
    // Only the record changes. A list already set on the same entry stays, so one name can carry
    // both.
    entry->record = record;
  } else {
    attached.push_back({AttachedName(name), record, nullptr});
  }
}

void Association::setNodeList(const std::string& name, NodeList* list) {
  if (Attached* entry = attachedNamed(name)) {
    entry->list = list;
  } else {
    attached.push_back({AttachedName(name), nullptr, list});
  }
}

MultiValueRecord* Association::getDriverFiles() const {
  const Attached* entry = attachedNamed("driverFiles");
  return entry != nullptr ? entry->record : nullptr;
}

NodeList* Association::getMultiNode() const {
  const Attached* entry = attachedNamed("multinode");
  return entry != nullptr ? entry->list : nullptr;
}
