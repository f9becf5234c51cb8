#include "comparison/association_store.h"

AssociationStore& AssociationStore::ForRun() {
  // Deliberately leaked: records may be read by code that runs during exit.
  static AssociationStore* store = new AssociationStore();
  return *store;
}

Association* AssociationStore::newAssociation(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex);
  return &associations.emplace_back(uid);
}

MultiValueRecord* AssociationStore::newMultiValueRecord() {
  std::lock_guard<std::mutex> lock(mutex);
  return &multiValueRecords.emplace_back();
}

NodeList* AssociationStore::newNodeList() {
  std::lock_guard<std::mutex> lock(mutex);
  return &nodeLists.emplace_back();
}
