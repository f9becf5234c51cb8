#pragma once
// The collectors ("plugins") of basic host facts. Each reads the Linux
// files below `root` ("" for this machine; tests give a fixture tree) and
// returns the instances it found; a fact that cannot be read is left out.

#include <functional>
#include <string>
#include <vector>

#include "platform/zpkcimdata/collected_data.h"

namespace NORXZPK20 {

struct TCollectorPlugin {
  std::string name;
  std::function<TCollectedData()> run;  // may throw TZPKException
};

// In collection order: system, os, processor, memory, disk, network.
std::vector<TCollectorPlugin> HostFactPlugins(const std::string& root);

}  // namespace NORXZPK20
