#pragma once
// One update of the update pack joined to the installed inventory: text
// properties named by the association templates (plus "uid" and
// "selectionReason"), the driver-file record under "driverFiles" and the node
// list under "multinode". The record does not own the driver-file record or
// the node list; an AssociationStore owns all three for the whole run.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comparison/association_properties.h"
#include "comparison/multi_value_record.h"
#include "comparison/node_list.h"

class Association {
 public:
  // A record holding exactly one property: "uid" with the given text.
  explicit Association(const std::string& uid);

  // Inserts the property or replaces its value.
  void setProperty(std::string_view name, std::string_view value) { properties.set(name, value); }
  void setProperty(AssociationProperties::Name name, std::string_view value) { properties.set(name, value); }
  // Room for this many properties and value bytes in all, so a record that
  // is being filled allocates once.
  void reserveProperties(size_t count, size_t textBytes) { properties.reserve(count, textBytes); }
  // True when `name` is a property, a multi-value record or a node list.
  bool hasProperty(const std::string& name) const;
  // The property's value without its trailing blanks (" " only); "" when
  // there is no such property. Never adds a key.
  std::string getProperty(const std::string& name) const;
  // The same for an interned name, found without comparing texts.
  std::string getProperty(AssociationProperties::Name name) const;

  void setMultiValueRecord(const std::string& name, MultiValueRecord* record);
  void setNodeList(const std::string& name, NodeList* list);
  // The record under "driverFiles" / the list under "multinode", or nullptr.
  MultiValueRecord* getDriverFiles() const;
  NodeList* getMultiNode() const;

  // Every text property as stored (untrimmed), by name.
  const AssociationProperties& getProperties() const { return properties; }

 private:
  // A driver-file record or a node list under its name; a record has one
  // of each at most: a list, not a tree.
  struct Attached {
    AssociationProperties::Name name;
    MultiValueRecord* record;
    NodeList* list;
  };
  Attached* attachedNamed(std::string_view name);
  const Attached* attachedNamed(std::string_view name) const;

  AssociationProperties properties;
  std::vector<Attached> attached;
};
