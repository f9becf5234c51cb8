#pragma once
// The contract between the "plugin" namespace and a provider module, a
// file libzpknsp_<name>.so of the program directory (TOSSpecific::FindNSPs,
// LoadNSPLibrary). The module exports one C function, kNSPCreateModuleSymbol,
// which must not throw: it returns 0 and a new module object, or another
// number. Everything else goes through the interfaces below and those of the
// model, so the model objects a module works with are made by the program
// (through the context's `inmem` provider, never the module's own copy of
// the process-wide objects). A module is loaded as root: it must have no
// global constructors with side effects and log only through the context's logger.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/logger.h"

namespace NORXZPK20 {

class TNamespaceProviderManager;
class ICIMNamespaceProvider;

constexpr std::uint32_t kNSPModuleABIVersion = 1;
constexpr const char* kNSPCreateModuleSymbol = "ZPKNSP_CreateProviderModule";

struct TNSPModuleContext {
  std::uint32_t abiVersion;               // kNSPModuleABIVersion of the program
  ILogger* logger;                        // the program's core logger
  TNamespaceProviderManager* providers;   // to create namespaces the module needs
  const char* programDir;                 // without trailing separator
  ICIMNamespaceProvider* inmem;           // the "inmem" provider, for the module's own namespaces
};

// An instance source of the "plugin" (or "cmpi") namespace.
class ICIMProviderModule {
 public:
  virtual ~ICIMProviderModule() = default;
  virtual std::string GetName() const = 0;
  // Declares the classes the module serves, with their superclasses and the
  // qualifier declarations they use, in `schema` (the namespace's repository).
  virtual void DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema,
                              const TCIMParams& params = {}) = 0;
  // Calls `callback` with every instance of exactly `className` that the
  // module serves (none for a class it does not serve). False when the
  // callback stopped it.
  virtual bool EnumerateInstances(const std::string& className,
                                  const TCIMInstanceCallback& callback,
                                  const TCIMParams& params = {}) = 0;
};

extern "C" {
typedef int (*TNSPCreateModuleFunction)(const TNSPModuleContext* context,
                                        ICIMProviderModule** module);
}

}  // namespace NORXZPK20
