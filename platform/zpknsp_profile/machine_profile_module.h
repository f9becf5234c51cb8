#pragma once
// The machine-profile provider module (libzpknsp_machineprofile.so): serves
// the classes and instances of a simulated server from the CIM-XML files of
// a profile directory, read in name order (".xml" and ".xml.gz" files;
// classes in earlier files, instances later). The directory is the one the
// environment variable QLPKI_MACHINE_PROFILE names, else "machine_profile"
// in the program directory. The profile is read once, when the first
// namespace asks for the module's classes; a missing or broken profile
// makes that call throw (the namespace then leaves the module out).

#include <memory>
#include <string>

#include "platform/zpkcore/cim_provider_module.h"

namespace NORXZPK20 {

class TMachineProfileModule final : public ICIMProviderModule {
 public:
  static constexpr const char* kProfileVariable = "QLPKI_MACHINE_PROFILE";
  static constexpr const char* kDefaultProfileDir = "machine_profile";

  explicit TMachineProfileModule(const TNSPModuleContext& context);

  std::string GetName() const override { return "machineprofile"; }
  void DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema,
                      const TCIMParams& params = {}) override;
  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          const TCIMParams& params = {}) override;

  // The directory the profile is read from.
  std::string ProfileDir() const;

 private:
  void Load();

  ILogger* logger_;
  ICIMNamespaceProvider* inmem_;
  std::string programDir_;
  std::shared_ptr<ICIMNamespace> profile_;  // the profile as read, private to the module
};

}  // namespace NORXZPK20
