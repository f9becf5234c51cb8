#pragma once
// The sources of basic host facts. Each reads the Linux files below `root`
// ("" for this machine; tests give a fixture tree) and returns the instances
// it found; a fact that cannot be read is left out. Their classes carry the
// "ORXSG_Host" prefix, so that the facts of this host never mix with the
// instances that the CIM provider modules serve.

#include <functional>
#include <string>
#include <vector>

#include "platform/zpkcimdata/collected_data.h"

namespace NORXZPK20 {

struct THostFactSource {
  std::string name;
  std::function<TCollectedData()> run;  // may throw TZPKException
};

// In collection order: system, os, processor, memory, disk, network.
std::vector<THostFactSource> HostFactSources(const std::string& root);

}  // namespace NORXZPK20
