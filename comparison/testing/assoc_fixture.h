#pragma once
// The inventory of testdata/assoc_inventory.xml in an in-memory namespace,
// and update instances of its Update class, for the association tests.

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comparison/association_factory.h"
#include "platform/testing/recording_logger.h"
#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace assoc_testing {

inline std::string Fixture(const std::string& name) {
  // Set for every test before main (cmake/test_environment.cc).
  const char* dir = std::getenv("QLPKI_SOURCE_DIR");
  std::ifstream in(std::string(dir != nullptr ? dir : ".") + "/testdata/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::shared_ptr<NORXZPK20::ICIMNamespace> InventoryNamespace() {
  auto ns = NORXZPK20::TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
      {}, 0, "root/cimv2");
  NORXZPK20::TCIMXMLParser(ns).Parse(Fixture("assoc_inventory.xml"));
  return ns;
}

// An update instance (not stored in the namespace) with string properties
// and, when given, the driverFiles and driverFilesClassification lists.
inline std::shared_ptr<NORXZPK20::ICIMInstance> Update(
    NORXZPK20::ICIMNamespace& ns, const std::map<std::string, std::string>& properties,
    const std::vector<std::string>* driverFiles = nullptr,
    const std::vector<std::uint64_t>* classification = nullptr) {
  using NORXZPK20::TCIMValue;
  auto update = ns.GetClass("Update")->AllocateInstance();
  for (const auto& [name, value] : properties) update->SetProperty(name, TCIMValue(value));
  if (driverFiles != nullptr) {
    update->SetProperty("driverFiles", TCIMValue(NORXZPK20::kCIMStringArray, driverFiles->size(),
                                                 driverFiles->data()));
  }
  if (classification != nullptr) {
    update->SetProperty("driverFilesClassification",
                        TCIMValue(NORXZPK20::kCIMUint16Array, classification->size(),
                                  classification->data()));
  }
  return update;
}

}  // namespace assoc_testing
