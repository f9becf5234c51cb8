/*
 * Builds association records for tests through one AssociationStore held by the object. Records
 * get the ids "0", "1", ... in creation order. Driver-file and node lists are created in the same
 * store and attached to a record under "driverFiles" and "multinode".
 */
#pragma once
// Hand-made association records for tests of the comparison.

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "comparison/association.h"
#include "comparison/association_store.h"

struct DriverFile {
  std::string name, offered, installed;
  bool asString = false;
};

class TestRecords {
 public:
  Association* Make(const std::map<std::string, std::string>& properties) {
    Association* record = store_.newAssociation(std::to_string(next_++));
    for (const auto& [name, value] : properties) record->setProperty(name, value);
    return record;
  }
  // Attaches a driver-file record (also an empty one).
  void AddDriverFiles(Association* record, const std::vector<DriverFile>& files) {
    MultiValueRecord* list = store_.newMultiValueRecord();
    for (const DriverFile& f : files) list->add(f.name, f.offered, f.installed, f.asString);
    record->setMultiValueRecord("driverFiles", list);
  }
  void AddNodes(Association* record, const std::vector<std::pair<std::string, std::string>>& nodes) {
    NodeList* list = store_.newNodeList();
    for (const auto& [name, version] : nodes) list->add(name, version);
    record->setNodeList("multinode", list);
  }

 private:
  AssociationStore store_;
  // The id of the next record; each Make uses it and then increments it.
  int next_ = 0;
};
