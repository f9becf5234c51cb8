// Machine facts of the inventory controller: OS id, architecture, node
// count and machine type, read from the container namespace.

#include <exception>
#include <iostream>
#include <vector>

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "inventory/inventory_controller.h"
#include "platform/tables/return_code.h"
#include "platform/zpkcore/cim_class.h"
#include "inventory/machine_fact_rules.h"
#include "inventory/system_info.h"
#include "platform/zpkcore/cim_schema_helper.h"
#include "platform/zpkxmlparse/namespace_populator.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::ICIMNamespace;
using NORXZPK20::TCIMParams;
using NORXZPK20::TCIMValue;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

namespace {

// The graph is built at start-up; a step that runs without it (the
// preparation failed) must fail like a missing class, not crash.
std::shared_ptr<ICIMNamespace> Require(const std::shared_ptr<ICIMNamespace>& ns) {
  if (!ns) throw TZPKException(TZPKStatusCode::kInvalidState, "the CIM namespaces are not prepared");
  return ns;
}

std::vector<std::shared_ptr<ICIMInstance>> InstancesOf(const std::shared_ptr<ICIMNamespace>& ns,
                                                       const std::string& className) {
  std::vector<std::shared_ptr<ICIMInstance>> found;
  Require(ns)->GetClass(className, {})->EnumerateInstances(
      [&found](const std::shared_ptr<ICIMInstance>& instance) {
        found.push_back(instance);
        return true;
      },
      1, {});
  return found;
}

const TCIMValue& Value(const std::shared_ptr<ICIMInstance>& instance, const std::string& name) {
  return instance->GetProperty(name, {})->GetValue();
}

}  // namespace

bool InventoryController::GatherSystemInfo() {
  std::shared_ptr<ICIMNamespace> container = GetNamespace("container");
  std::string inventoryFile = configurationModel::getEnvironmentVariable("QLPKI_INVFILE");
  if (!inventoryFile.empty()) {
    log(2, "Importing QLPKI_INVFILE " + inventoryFile);
    try {
      ReadXMLInput(container, inventoryFile);
    } catch (const TZPKException&) {
      std::cout << "Cannot Open QLPKI_INVFILE!!!  Check PATH!" << std::endl;
      log(0, "Cannot Open QLPKI_INVFILE!!! " + inventoryFile + "...");
      postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
      return false;
    }
  } else {
    EnumerateClassInstances("ORXSG_OperatingSystem");
    EnumerateClassInstances("ORXSG_ComputerSystem");
  }
  config->setSystemInfo(SystemInfo::Create(container, GetNamespace("provider")));

  // Each fact on its own: a failing one keeps its fallback and the others
  // are still read.
  int failures = 0;
  auto read = [&failures](auto&& fact, auto fallback) {
    try {
      return fact();
    } catch (const TZPKException&) {
      ++failures;
      return decltype(fact())(fallback);
    }
  };
  config->setOSId(read([&] { return GetOperatingSystemType(container); }, 0));
  config->setArchitecture(read([&] { return GetArchitectureType(container); }, 0));
  config->setNodeCount(read([&] { return GetNumNodes(container); }, 0));
  config->setMTM(read([&] { return NORXZPK20::TCIMSchemaHelper::GetMTM(Require(container)); },
                      std::string("NONEINV")));
  return failures == 0;
}

namespace {

// The one operating-system instance; posts the inventory error and throws
// (status 15) when there is none or more than one.
template <typename Post>
std::shared_ptr<ICIMInstance> TheOperatingSystem(const std::shared_ptr<ICIMNamespace>& ns,
                                                 Post post) {
  std::vector<std::shared_ptr<ICIMInstance>> found = InstancesOf(ns, "ORXSG_OperatingSystem");
  if (found.size() != 1) {
    post();
    throw TZPKException(TZPKStatusCode::kNotFound,
                        std::to_string(found.size()) + " ORXSG_OperatingSystem instances");
  }
  return found.front();
}

}  // namespace

std::uint16_t InventoryController::GetOperatingSystemType(const std::shared_ptr<ICIMNamespace>& ns) {
  std::shared_ptr<ICIMInstance> os = TheOperatingSystem(ns, [this] {
    postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
  });
  std::uint16_t osType = Value(os, "OSType").GetUint16();
  std::string buildId = Value(os, "BuildID").ToString(10);
  log(4, "InventoryController::GetOperatingSystemType: OSType=" + std::to_string(osType) +
             " BuildID=" + buildId + "\n");
  // This build runs on Linux only, so the running system is never a
  // Windows 6.1 workstation.
  std::uint16_t id = OperatingSystemIdFor(osType, buildId, false);
  if (id == 0) {
    log(0, "Can't GetOperatingSystemType OSType = " + std::to_string(osType) +
               " BuildID= " + buildId + "\n");
  }
  return id;
}

std::uint16_t InventoryController::GetArchitectureType(const std::shared_ptr<ICIMNamespace>& ns) {
  std::shared_ptr<ICIMInstance> os = TheOperatingSystem(ns, [this] {
    postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
  });
  std::uint16_t osType = Value(os, "OSType").GetUint16();
  const TCIMValue& platform = Value(os, "HardwarePlatform");
  std::string hardware = platform.IsNull() ? std::string() : platform.ToString(10);
  log(4, "InventoryController::GetArchitectureType: OSType=" + std::to_string(osType) +
             " HWPlatform=" + hardware);
  return ArchitectureFor(osType, hardware);
}

std::uint16_t InventoryController::GetNumNodes(const std::shared_ptr<ICIMNamespace>& ns) {
  std::uint16_t count = 0;
  try {
    for (const std::shared_ptr<ICIMInstance>& system : InstancesOf(ns, "ORXSG_ComputerSystem")) {
      log(3, "InventoryController::GetNumNodes() Found ORXSG_ComputerSystem");
      count = Value(system, "SystemNodes").GetUint8();
      log(3, "InventoryController::GetNumNodes() num_nodes = " + std::to_string(count));
    }
  } catch (const TZPKException&) {
    log(3, "InventoryController::GetNumNodes() : Trouble getting ORXSG_ComputerSystem::SystemNodes");
  }
  return count;
}

bool InventoryController::ReadXMLInput(const std::shared_ptr<ICIMNamespace>& ns,
                                       const std::string& file) {
  try {
    NORXZPK20::TNamespacePopulator::PopulateFromXMLFile(Require(ns), file);
    return true;
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kFileNotFound) {
      log(0, "InventoryController::ReadXMLInput():  File " + file + " not found.\n");
    } else {
      log(0, std::string("InventoryController::ReadXMLInput():  PopulateContainerFromFile returned "
                         "exception code :") +
                 e.what() + "\n");
    }
    throw TZPKException(e.GetStatus());
  }
}

void InventoryController::EnumerateClassInstances(const std::string& className) {
  // The union asks the plug-in providers first, then the CMPI providers; an
  // instance that both serve is copied twice. A class that one family serves
  // and the other does not know is the normal case (each family serves its
  // own classes), so that miss is logged at level 3; a class that neither
  // family knows, and every other failure, is an error (level 0).
  const std::string cannot = "InventoryController::EnumerateClassInstances can't GetClass " + className + " because ";
  std::vector<std::string> misses;
  bool known = false;
  for (const char* providers : {"plugin", "cmpi"}) {
    log(4, "InventoryController::EnumerateClassInstances:  for " + className + "\n");
    std::shared_ptr<NORXZPK20::ICIMClass> cls;
    try {
      TCIMParams params{{"nspID", TCIMValue(providers)}};
      cls = Require(GetNamespace("union"))->GetClass(className, params);
    } catch (const TZPKException& e) {
      if (e.GetStatus() == TZPKStatusCode::kNotFound) {
        misses.push_back(cannot + e.what() + "\n");
      } else {
        log(0, cannot + e.what() + "\n");
      }
      continue;
    } catch (const std::exception& e) {
      log(0, cannot + e.what() + "\n");
      continue;
    }
    known = true;
    try {
      cls->EnumerateInstances(TAddInstanceToOutputRepositoryNamespace(GetNamespace("container")), 1, {});
    } catch (const std::exception& e) {
      log(0, cannot + e.what() + "\n");
    }
  }
  for (const std::string& miss : misses) log(known ? 3 : 0, miss);
}
