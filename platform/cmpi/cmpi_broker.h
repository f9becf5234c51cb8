#pragma once
// The CMPI broker of this build: the object manager's side of the CMPI
// interface (platform/cmpi/cmpi.h). It makes the encapsulated objects that
// providers and managers exchange, and logs provider messages to the core
// logger. All functions are safe to call from several threads; each object
// is used by one thread at a time.

#include <string>
#include <vector>

#include "platform/cmpi/cmpi.h"

namespace cmpi {

// The broker of this process (one for every provider it loads).
const CMPIBroker* GetBroker();
// An empty call context; lives until the process ends.
const CMPIContext* GetContext();

// A status with a message made by the broker (the receiver releases it).
CMPIStatus MakeStatus(CMPIrc rc, const std::string& message);
// The status message, "" when none; ReleaseStatus frees it.
std::string StatusMessage(const CMPIStatus& status);
void ReleaseStatus(CMPIStatus& status);

// The value of `data` as text: numbers in decimal, booleans "true"/"false",
// strings and datetimes as they are, references as "class.key=value,...",
// arrays as "{a,b}"; "" for a null or missing value.
std::string DataToText(const CMPIData& data);

// Collects what a provider returns for one call. Owns copies of the
// returned objects until it is destroyed.
class TResultCollector {
 public:
  TResultCollector();
  ~TResultCollector();
  TResultCollector(const TResultCollector&) = delete;
  TResultCollector& operator=(const TResultCollector&) = delete;

  const CMPIResult* Get() const { return &result_; }
  const std::vector<CMPIInstance*>& Instances() const { return instances_; }
  const std::vector<CMPIObjectPath*>& ObjectPaths() const { return paths_; }
  bool Done() const { return done_; }

 private:
  friend struct TResultAccess;
  CMPIResult result_;
  std::vector<CMPIInstance*> instances_;
  std::vector<CMPIObjectPath*> paths_;
  std::vector<CMPIData> data_;
  bool done_ = false;
};

}  // namespace cmpi
