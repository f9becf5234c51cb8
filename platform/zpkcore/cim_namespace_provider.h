#pragma once
// Namespace providers and their manager (TRootObject::GetNamespaceProviderManager).
//
//   "inmem"   in-memory namespace; no parameters.
//   "union"   parameter "repository" (required): the class repository;
//             further namespaces join through AddUnderlyingNamespace.
//   "plugin"  parameters "repository" (required), "upcall", "output": serves
//             what the provider modules loaded with TOSSpecific::LoadNSPLibrary offer.
//   "cmpi"    parameters "repository" (required), "upcall": serves the
//             modules added with AddProviderModule("cmpi", ...) and, from the
//             first namespace on, the CMPI providers that the provider list
//             beside the program names (platform/cmpi/cmpi_provider_module.h).
//
// Namespace parameters are handles made with TCIMValue::Namespace; a number
// (the address of a namespace pointer) is refused with status 2. The
// creation flag is kept (GetCreationFlag) and changes nothing.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/cim_provider_module.h"

namespace NORXZPK20 {

class ICIMNamespaceProvider {
 public:
  virtual ~ICIMNamespaceProvider() = default;
  virtual const std::string& GetName() const = 0;
  virtual std::shared_ptr<ICIMNamespace> CreateNamespace(const TCIMParams& params, int flag,
                                                         const std::string& name) = 0;
};

class TNamespaceProviderManager {
 public:
  TNamespaceProviderManager();  // with the four providers above

  // Status 15 for an unknown provider.
  std::shared_ptr<ICIMNamespaceProvider> GetProvider(const std::string& name,
                                                     const TCIMParams& params = {}) const;
  // Adds a module to the provider family ("plugin" or "cmpi"): namespaces
  // that family creates from now on serve it too.
  void AddProviderModule(const std::string& family, std::shared_ptr<ICIMProviderModule> module,
                         const TCIMParams& params = {});

 private:
  std::map<std::string, std::shared_ptr<ICIMNamespaceProvider>> providers_;
};

}  // namespace NORXZPK20
