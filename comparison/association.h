#pragma once
// One update of the update pack joined to the installed inventory: text
// properties named by the association templates (plus "uid" and
// "selectionReason"), the driver-file record under "driverFiles" and the node
// list under "multinode". The record does not own the driver-file record or
// the node list; an AssociationStore owns all three for the whole run.

#include <boost/container/flat_map.hpp>
#include <map>
#include <string>

#include "comparison/multi_value_record.h"
#include "comparison/node_list.h"

class Association {
 public:
  // A record holding exactly one property: "uid" with the given text.
  explicit Association(const std::string& uid);

  // Inserts the property or replaces its value.
  void setProperty(const std::string& name, std::string value);
  // Room for this many properties in all, so a record that is being filled
  // does not grow its array step by step.
  void reserveProperties(size_t count) { properties.reserve(count); }
  // True when `name` is a property, a multi-value record or a node list.
  bool hasProperty(const std::string& name) const;
  // The property's value without its trailing blanks (" " only); "" when
  // there is no such property. Never adds a key.
  std::string getProperty(const std::string& name) const;

  void setMultiValueRecord(const std::string& name, MultiValueRecord* record);
  void setNodeList(const std::string& name, NodeList* list);
  // The record under "driverFiles" / the list under "multinode", or nullptr.
  MultiValueRecord* getDriverFiles() const;
  NodeList* getMultiNode() const;

  // Every text property as stored (untrimmed), by name. A record holds a
  // dozen or so and a run holds one per update: kept in one sorted array.
  using Properties = boost::container::flat_map<std::string, std::string>;
  const Properties& getProperties() const { return properties; }

 private:
  Properties properties;
  std::map<std::string, MultiValueRecord*> multiValueRecords;
  std::map<std::string, NodeList*> nodeLists;
};
