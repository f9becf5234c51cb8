#include "platform/zpkcimdata/cim_sources.h"

#include "platform/cmpi/cmpi_provider_module.h"
#include "platform/zpkcore/cim_copy.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

std::shared_ptr<ICIMNamespace> Create(const std::string& provider, const TCIMParams& params = {}) {
  return TRootObject::GetNamespaceProviderManager()->GetProvider(provider)->CreateNamespace(
      params, 0, "root/cimv2");
}

void LoadModules(const std::string& moduleDir) {
  std::vector<std::string> names;
  try {
    names = TOSSpecific::FindNSPs(moduleDir);
  } catch (const TZPKException& e) {
    TRootObject::GetCoreLogger()->Log(1, std::string("TCIMDataHelper::Collect() : ") + e.what());
    return;
  }
  for (const auto& name : names) {
    try {
      TOSSpecific::LoadNSPLibrary(moduleDir, name);
    } catch (const TZPKException& e) {
      TRootObject::GetCoreLogger()->Log(0, "TCIMDataHelper::Collect() : provider module " + name +
                                               ": " + e.what());
    }
  }
}

// Every class and instance the namespace serves, copied into `target`.
size_t CopyAll(const std::shared_ptr<ICIMNamespace>& from, const std::shared_ptr<ICIMNamespace>& to) {
  TCIMCopy::CopyClasses(from, to, false);
  size_t copied = 0;
  from->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
    from->EnumerateInstances(cls->GetName(), [&](const std::shared_ptr<ICIMInstance>& instance) {
      TCIMCopy::CopyInstance(instance, to);
      ++copied;
      return true;
    }, kCIMEnumShallow);
    return true;
  });
  return copied;
}

// The namespace graph over the loaded modules; kept alive by the sources.
struct TGraph {
  std::shared_ptr<ICIMNamespace> unionRepository, unionNs, pluginRepository, plugin, cmpiRepository,
      cmpi;
};

}  // namespace

std::vector<TCIMSource> CIMNamespaceSources(const std::string& moduleDir) {
  LoadModules(moduleDir);
  auto graph = std::make_shared<TGraph>();
  graph->unionRepository = Create("inmem");
  graph->unionNs = Create("union", {{"repository", TCIMValue::Namespace(graph->unionRepository)}});
  graph->pluginRepository = Create("inmem");
  graph->plugin = Create("plugin", {{"repository", TCIMValue::Namespace(graph->pluginRepository)},
                                    {"upcall", TCIMValue::Namespace(graph->unionNs)}});
  graph->unionNs->AddUnderlyingNamespace(graph->plugin);
  cmpi::RegisterNamespaceProvider();
  graph->cmpiRepository = Create("inmem");
  graph->cmpi = Create("cmpi", {{"repository", TCIMValue::Namespace(graph->cmpiRepository)},
                                {"upcall", TCIMValue::Namespace(graph->unionNs)}});
  graph->unionNs->AddUnderlyingNamespace(graph->cmpi);
  return {
      {"plugin", [graph](const std::shared_ptr<ICIMNamespace>& to) { return CopyAll(graph->plugin, to); }},
      {"cmpi", [graph](const std::shared_ptr<ICIMNamespace>& to) { return CopyAll(graph->cmpi, to); }},
  };
}

}  // namespace NORXZPK20
