// Machine preparation and the CIM namespace graph of the inventory controller.

#include <exception>

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/minidumper.h"
#include "framework/ui_message.h"
#include "inventory/inventory_controller.h"
#include "platform/cmpi/cmpi_provider_module.h"
#include "platform/tables/return_code.h"
#include "platform/zpkcore/cim_copy.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpksmbios/smbios.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::ICIMNamespace;
using NORXZPK20::TCIMCopy;
using NORXZPK20::TCIMParams;
using NORXZPK20::TCIMValue;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;
using NORXZPK20::TZPKException;

namespace {

// Every namespace of the graph is created under this one name.
constexpr const char* kNamespaceName = "root/cimv2";

}  // namespace

// The three steps that touch the machine are held as callables, so tests can replace them through
// setPlatform: load the SMBIOS tables once, lower the process priority, and enable crash dumps
// into a directory.
InventoryController::InventoryController()
    : platform_{[] { (void)NORXZPK20::smBiosLoadOnce(); },
                [] { return TOSSpecific::SetBelowNormalPriority(); },
                [](const std::string& dir) { MiniDumper::enable(dir); }} {}

void InventoryController::log(int level, const std::string& text) const {
  TRootObject::GetCoreLogger()->Log(level, text);
}

// A name that was never created gives an empty pointer, as the preparation tests expect; callers
// have to check for that.
std::shared_ptr<ICIMNamespace> InventoryController::GetNamespace(const std::string& name) {
  return namespaces[name];
}

// The order is fixed: the SMBIOS load always runs, a priority error returns before the crash
// writer, the config file or any namespace exists, and the CMPI namespaces are built after the
// first group because they upcall into the union namespace that group creates.
bool InventoryController::InitializeZPK() {
  platform_.loadSmbios();
  // A non-zero result is an error number, such as EPERM in the tests, and it ends preparation with
  // one post.
  if (int error = platform_.lowerPriority(); error != 0) {
    log(1, "InventoryController::InitializeZPK(): Couldn't set priority. Error " +
               std::to_string(error) + ".\n");
    postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
    return false;
  }
  platform_.enableCrashWriter(config->getLogDir());
  WriteProviderConfigFile();
  try {
    if (!InitializeNamespaces()) return false;
    return InitializeCmpiNamespaces();
  } catch (const std::exception& e) {
    // Loading the provider modules, joining the provider namespaces to the
    // union, the schema copy and the product copy fail like the guarded
    // creations: the run gets the inventory error instead of a crash.
    log(0, std::string("InventoryController::InitializeZPK(): Failed preparing the machine. "
                       "Reason = ") +
               e.what() + ".\n");
    postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
    return false;
  }
}

void InventoryController::WriteProviderConfigFile() {
  try {
    std::string dir = TOSSpecific::GetCurrentDir() + TOSSpecific::kFileSeparator + "lsi_mir";
    // The file is written atomically, replacing any earlier content. Both keys point to the
    // lsi_mir directory under the current directory. A write failure is caught and ignored.
    TOSSpecific::WriteFileAtomic("lsi_mr.conf", "DATA_DIR=" + dir + "\nLIBRARY_DIR=" + dir);
  } catch (const TZPKException&) {
    // The providers that read it find their defaults without it.
  }
}

void InventoryController::CreateNamespace(const std::string& name, const std::string& provider,
                                          const TCIMParams& params, int flag) {
  // The new namespace replaces anything already stored under the same name in the map.
  namespaces[name] = TRootObject::GetNamespaceProviderManager()
                         ->GetProvider(provider)
                         ->CreateNamespace(params, flag, kNamespaceName);
}

namespace {

// A namespace of the graph as a creation parameter of another.
TCIMValue Ref(const std::shared_ptr<ICIMNamespace>& ns) { return TCIMValue::Namespace(ns); }

}  // namespace

// Only TZPKException is caught here. Other exceptions rise to the catch in InitializeZPK, which
// logs and posts in the same way, so each failure produces one post.
bool InventoryController::Guarded(const std::string& failureText, const std::function<void()>& group) {
  try {
    group();
    return true;
  } catch (const TZPKException& e) {
    log(0, failureText + e.what() + ".\n");
    postUIMessage(ControllerId::kInventory, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
    return false;
  }
}

bool InventoryController::InitializeNamespaces() {
  // Every found provider library is loaded before any namespace is created. A load error escapes
  // to the catch in InitializeZPK.
  for (const std::string& module : TOSSpecific::FindNSPs()) TOSSpecific::LoadNSPLibrary(module);

  // The && chain short-circuits: the first failing group stops the later ones, and that group has
  // already logged and posted.
  bool built =
      Guarded("Failed allocating union namespace. Reason = ",
              [&] {
                CreateNamespace("unionRepository", "inmem", {}, 0);
                // The union needs unionRepository as a creation parameter, so the repository must
                // be created first. The same holds for provider, which refers to
                // providerRepository, union and container.
                CreateNamespace("union", "union",
                                {{"repository", Ref(namespaces["unionRepository"])}}, 0);
              }) &&
      // The container is the only namespace created with flag 1.
      Guarded("Failed allocating repository namespace. Reason = ",
              [&] { CreateNamespace("container", "inmem", {}, 1); }) &&
      Guarded("Failed allocating repository namespace. Reason = ",
              [&] { CreateNamespace("providerRepository", "inmem", {}, 0); }) &&
      Guarded("Failed allocating collector namespace. Reason = ", [&] {
        CreateNamespace("provider", "plugin",
                        {{"repository", Ref(namespaces["providerRepository"])},
                         {"upcall", Ref(namespaces["union"])},
                         {"output", Ref(namespaces["container"])}},
                        0);
      });
  if (!built) return false;
  // The provider namespace joins the union only after every creation has succeeded.
  namespaces["union"]->AddUnderlyingNamespace(namespaces["provider"], {});
  return true;
}

bool InventoryController::InitializeCmpiNamespaces() {
  // Registers the CMPI provider kind, which must happen before "cmpi" is requested by name below.
  cmpi::RegisterNamespaceProvider();
  bool built = Guarded("Failed allocating cmpi repository namespace. Reason = ",
                       [&] { CreateNamespace("cmpiProviderRepository", "inmem", {}, 0); }) &&
               Guarded("Failed allocating cmpi namespace. Reason = ", [&] {
                 CreateNamespace("cmpiProvider", "cmpi",
                                 {{"repository", Ref(namespaces["cmpiProviderRepository"])},
                                  {"upcall", Ref(namespaces["union"])}},
                                 0);
               });
  if (!built) return false;
  std::shared_ptr<ICIMNamespace> unionNs = namespaces["union"];
  std::shared_ptr<ICIMNamespace> container = namespaces["container"];
  // From here on the union has both the plug-in provider and the CMPI provider beneath it.
  unionNs->AddUnderlyingNamespace(namespaces["cmpiProvider"], {});

  // Copies the class definitions from the union into the container, so the container holds the
  // schema before any instance is copied into it.
  TCIMCopy::CopyClasses(unionNs, container, false);
  log(4, "Copying Schema...\n");
  TCIMCopy::CopyClasses(unionNs, container, false);

  // If the union has no ORXSG_ZPKProduct class, GetClass throws, and InitializeZPK posts and
  // returns false even though the graph is already complete.
  unionNs->GetClass("ORXSG_ZPKProduct", {})
      ->EnumerateInstances(TAddInstanceToOutputRepositoryNamespace(container), 0, {});
  return true;
}

// Copies one enumerated instance into container_. The path is read first so that a failed copy is
// logged with its path; if GetReference itself throws, the logged path is empty.
bool TAddInstanceToOutputRepositoryNamespace::operator()(
    const std::shared_ptr<ICIMInstance>& instance) const {
  NORXZPK20::ILogger* logger = TRootObject::GetCoreLogger();
  std::string path;
  try {
    path = instance->GetReference({}).GetPath();
    TCIMCopy::CopyInstance(instance, container_);
    logger->Log(4, "EnumerateInstances Callback to copy instance to repository for: " + path);
  } catch (const TZPKException& e) {
    logger->Log(0, "Failed copying instance: " + path + ". reason = " + e.what());
  }
  return true;  // one instance that cannot be copied never ends the enumeration
}
