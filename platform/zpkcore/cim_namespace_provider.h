#pragma once
// Namespace providers and their manager (TRootObject::GetNamespaceProviderManager).
//
//   "inmem"   in-memory namespace; no parameters.
//   "union"   parameter "repository" (required): the class repository;
//             further namespaces join through AddUnderlyingNamespace.
//   "plugin"  parameters "repository" (required), "upcall", "output": serves
//             what the provider modules loaded with TOSSpecific::LoadNSPLibrary offer.
//
// Further families of provider modules join with RegisterModuleProvider;
// the "cmpi" family is registered that way by its own library
// (cmpi::RegisterNamespaceProvider, platform/cmpi/cmpi_provider_module.h).
//
// Namespace parameters are handles made with TCIMValue::Namespace; a number
// (the address of a namespace pointer) is refused with status 2. The
// creation flag is kept (GetCreationFlag) and changes nothing.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The modules a registered family serves from its first namespace on; an
// exception it throws is logged and gives none.
using TProviderModuleSource = std::function<std::vector<std::shared_ptr<ICIMProviderModule>>()>;

class TNamespaceProviderManager {
 public:
  TNamespaceProviderManager();  // with the three providers above

  // Status 15 for an unknown provider.
  std::shared_ptr<ICIMNamespaceProvider> GetProvider(const std::string& name,
                                                     const TCIMParams& params = {}) const;
  // Adds a module to a provider family ("plugin" or a registered one):
  // namespaces that family creates from now on serve it too.
  void AddProviderModule(const std::string& family, std::shared_ptr<ICIMProviderModule> module,
                         const TCIMParams& params = {});

  // Adds a provider family served by provider modules, with the parameters
  // of "plugin" but loading no libraries itself: it serves the modules
  // added with AddProviderModule and, once, those `firstUse` gives when its
  // first namespace is created. False (and nothing changes) when `name` is
  // already a provider.
  bool RegisterModuleProvider(const std::string& name, TProviderModuleSource firstUse = {});

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ICIMNamespaceProvider>> providers_;
};

}  // namespace NORXZPK20
