/*
 * Maps provider names to providers that each build one kind of namespace: "inmem", "union" and
 * "plugin" from the start, plus families added with RegisterModuleProvider. Parameters that name
 * other namespaces pass through NamespaceParam, which accepts only namespace handles. On each
 * CreateNamespace a module provider first picks up new modules (from newly loaded libraries for
 * "plugin", once from its source for registered families), then copies its module list under its
 * mutex and hands every module to the new namespace. A module added later therefore reaches only
 * namespaces created after it. The manager is a process-wide object that is never freed.
 */
#include "platform/zpkcore/cim_namespace_provider.h"

#include <mutex>
#include <set>
#include <vector>

#include "platform/zpkcore/cim_inmem_namespace.h"
#include "platform/zpkcore/cim_module_namespace.h"
#include "platform/zpkcore/cim_union_namespace.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// A namespace named by a creation parameter; null when absent and optional.
std::shared_ptr<ICIMNamespace> NamespaceParam(const TCIMParams& params, const std::string& key,
                                              bool required) {
  auto it = params.find(key);
  // A null value counts as absent, so an explicit null passes for an optional parameter but fails
  // a required one.
  if (it == params.end() || it->second.IsNull()) {
    if (required) {
      throw TZPKException(TZPKStatusCode::kInvalidParameter, "parameter \"" + key + "\" is required");
    }
    return nullptr;
  }
  // Any other type, such as a number holding a pointer's address, gets kInvalidParameter and is
  // never dereferenced.
  if (it->second.GetType() != kCIMNamespaceHandle) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "parameter \"" + key + "\" must be a namespace handle (TCIMValue::Namespace)");
  }
  return it->second.GetNamespace();
}

class TInMemProvider final : public ICIMNamespaceProvider {
 public:
  const std::string& GetName() const override { return name_; }
  std::shared_ptr<ICIMNamespace> CreateNamespace(const TCIMParams&, int flag,
                                                 const std::string& name) override {
    // The parameters are ignored; the namespace keeps a raw pointer to this provider, which the
    // never-freed manager keeps alive.
    return std::make_shared<TInMemNamespace>(name, this, flag);
  }

 private:
  std::string name_ = "inmem";
};

class TUnionProvider final : public ICIMNamespaceProvider {
 public:
  const std::string& GetName() const override { return name_; }
  std::shared_ptr<ICIMNamespace> CreateNamespace(const TCIMParams& params, int flag,
                                                 const std::string& name) override {
    // A missing or null "repository" throws kInvalidParameter before any namespace exists.
    auto ns = std::make_shared<TUnionNamespace>(name, this, flag,
                                                NamespaceParam(params, "repository", true));
    if (auto upcall = NamespaceParam(params, "upcall", false)) ns->SetUpcallNamespace(upcall);
    return ns;
  }

 private:
  std::string name_ = "union";
};

// "plugin" and the registered families: namespaces served by provider
// modules.
class TModuleProvider final : public ICIMNamespaceProvider {
 public:
  TModuleProvider(std::string name, bool fromLibraries, TProviderModuleSource firstUse = {})
      : name_(std::move(name)), fromLibraries_(fromLibraries), firstUse_(std::move(firstUse)) {}

  const std::string& GetName() const override { return name_; }

  std::shared_ptr<ICIMNamespace> CreateNamespace(const TCIMParams& params, int flag,
                                                 const std::string& name) override {
    // All three parameters are checked before any module is loaded, so a bad parameter throws
    // without side effects.
    auto repository = NamespaceParam(params, "repository", true);
    auto upcall = NamespaceParam(params, "upcall", false);
    auto output = NamespaceParam(params, "output", false);
    // Only "plugin" is built with fromLibraries set; registered families rely on their source and
    // AddProviderModule.
    if (fromLibraries_) LoadLibraryModules();
    if (firstUse_) LoadFirstUseModules();
    auto ns = std::make_shared<TModuleNamespace>(name, this, flag, repository, output);
    if (upcall) ns->SetUpcallNamespace(upcall);
    std::vector<std::shared_ptr<ICIMProviderModule>> modules;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      modules = modules_;
    }
    for (const auto& module : modules) ns->AddProviderModule(module);
    return ns;
  }

  void AddModule(std::shared_ptr<ICIMProviderModule> module) {
    if (!module) throw TZPKException(TZPKStatusCode::kInvalidParameter, "null provider module");
    std::lock_guard<std::mutex> lock(mutex_);
    modules_.push_back(std::move(module));
  }

 private:
  // Creates the module object of every provider library loaded since the
  // last call. A library without the entry symbol, or whose entry fails, is
  // logged and skipped.
  void LoadLibraryModules() {
    ILogger* logger = TRootObject::GetCoreLogger();
    for (const auto& library : TOSSpecific::GetLoadedNSPLibraries()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The path is recorded before the entry symbol is looked up, so a library lacking it or
        // refusing to start is tried only once and skipped on later namespaces.
        if (!instantiated_.insert(library->GetPath()).second) continue;
      }
      auto create = reinterpret_cast<TNSPCreateModuleFunction>(library->FindSymbol(kNSPCreateModuleSymbol));
      if (create == nullptr) {
        logger->Log(1, "TModuleProvider: " + library->GetPath() + " has no " + kNSPCreateModuleSymbol);
        continue;
      }
      const std::string programDir = TOSSpecific::GetProgramDir();
      TNamespaceProviderManager* manager = TRootObject::GetNamespaceProviderManager();
      // programDir is local to this iteration, so the c_str handed to the module is only valid
      // until the iteration ends; a module that keeps it must copy it.
      TNSPModuleContext context{kNSPModuleABIVersion, logger, manager, programDir.c_str(),
                                manager->GetProvider("inmem").get()};
      ICIMProviderModule* module = nullptr;
      int rc = create(&context, &module);
      // A non-zero return and a null module both count as a refusal and are logged.
      if (rc != 0 || module == nullptr) {
        logger->Log(0, "TModuleProvider: provider module " + library->GetPath() +
                           " refused to start (" + std::to_string(rc) + ")");
        continue;
      }
      // The shared_ptr takes ownership of the raw pointer that create filled in.
      AddModule(std::shared_ptr<ICIMProviderModule>(module));
      logger->Log(3, "TModuleProvider: provider module " + library->GetName() + " loaded");
    }
  }

  // Once per process: the modules the family's registration names.
  void LoadFirstUseModules() {
    // The exception is caught inside the callable, so call_once sees a normal return and never
    // retries a failing source.
    std::call_once(firstUseLoaded_, [this] {
      try {
        // A null module in the returned list throws from AddModule and ends the loop; modules
        // before it stay added.
        for (auto& module : firstUse_()) AddModule(std::move(module));
      } catch (const std::exception& e) {
        TRootObject::GetCoreLogger()->Log(0, "TModuleProvider: provider modules of " + name_ + ": " +
                                                 e.what());
      }
    });
  }

  std::string name_;
  bool fromLibraries_;
  TProviderModuleSource firstUse_;
  std::once_flag firstUseLoaded_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<ICIMProviderModule>> modules_;
  std::set<std::string> instantiated_;
};

}  // namespace

TNamespaceProviderManager::TNamespaceProviderManager() {
  // Only "plugin" loads libraries; it has no first-use source.
  providers_["inmem"] = std::make_shared<TInMemProvider>();
  providers_["union"] = std::make_shared<TUnionProvider>();
  providers_["plugin"] = std::make_shared<TModuleProvider>("plugin", true);
}

bool TNamespaceProviderManager::RegisterModuleProvider(const std::string& name,
                                                       TProviderModuleSource firstUse) {
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace leaves an existing entry untouched, so any taken name, built-ins included, returns
  // false; the new provider is still constructed and then discarded.
  return providers_.emplace(name, std::make_shared<TModuleProvider>(name, false, std::move(firstUse)))
      .second;
}

std::shared_ptr<ICIMNamespaceProvider> TNamespaceProviderManager::GetProvider(const std::string& name,
                                                                            const TCIMParams&) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = providers_.find(name);
  if (it == providers_.end()) {
    throw TZPKException(TZPKStatusCode::kNotFound, "namespace provider \"" + name + "\"");
  }
  return it->second;
}

void TNamespaceProviderManager::AddProviderModule(const std::string& family,
                                                  std::shared_ptr<ICIMProviderModule> module,
                                                  const TCIMParams& params) {
  // Unknown names already threw kNotFound in GetProvider; "inmem" and "union" cast to null here.
  auto provider = std::dynamic_pointer_cast<TModuleProvider>(GetProvider(family, params));
  if (!provider) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "provider \"" + family + "\" takes no provider modules");
  }
  provider->AddModule(std::move(module));
}

TNamespaceProviderManager* TRootObject::GetNamespaceProviderManager() {
  // Never destroyed, like the core logger: namespaces may outlive main.
  static TNamespaceProviderManager* manager = new TNamespaceProviderManager();
  return manager;
}

}  // namespace NORXZPK20
