#pragma once
// Owner of the association records of a run, their driver-file records and
// their node lists. Pointers it hands out stay valid as long as the store;
// the run's store (ForRun) lives until the process ends, so records that the
// comparison hands to the update step through SystemInfo stay valid.

#include <deque>
#include <mutex>
#include <string>

#include "comparison/association.h"

class AssociationStore {
 public:
  AssociationStore() = default;
  AssociationStore(const AssociationStore&) = delete;
  AssociationStore& operator=(const AssociationStore&) = delete;

  // The process-wide store, never destroyed before exit.
  static AssociationStore& ForRun();

  Association* newAssociation(const std::string& uid);
  MultiValueRecord* newMultiValueRecord();
  NodeList* newNodeList();

 private:
  std::mutex mutex;
  // A deque never moves what it holds.
  std::deque<Association> associations;
  std::deque<MultiValueRecord> multiValueRecords;
  std::deque<NodeList> nodeLists;
};
