/*
 * Runs loaded CMPI providers on behalf of the object manager. Each operation builds a keyless
 * object path (TPath) and a TResultCollector, then calls one interface entry. The CMPIStatus is
 * turned into a THostStatus by Take, and returned instances or paths become THostInstance records
 * through ToHost and DataToText. TProviderLibrary loads the shared library through TOSSpecific,
 * lists its cimple registrations, and makes provider interfaces through exported factory symbols
 * with this process's broker and context. TCMPIProvider owns those interfaces until its destructor
 * calls their cleanup entries.
 */
#include "platform/cmpi/cmpi_host.h"

#include <strings.h>

#include "platform/cimple/provider.h"
#include "platform/cmpi/cmpi_broker.h"
#include "platform/zpkos/zpk_exception.h"

namespace cmpi {

namespace {

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

// The message is copied into the record before ReleaseStatus frees it. The broker-made message is
// therefore freed exactly once, and the result owns a plain string.
THostStatus Take(CMPIStatus status) {
  THostStatus result{status.rc, StatusMessage(status)};
  ReleaseStatus(status);
  return result;
}

// With an instance, the properties come from it. With a null instance, the path's key bindings are
// used instead, which is how instance names are converted. The namespace and class always come
// from the path. Values that are not good (null or not found) are skipped, so only set properties
// appear.
THostInstance ToHost(const CMPIObjectPath* op, const CMPIInstance* inst) {
  THostInstance host;
  host.nameSpace = op->ft->getNameSpace(op, nullptr);
  host.className = op->ft->getClassName(op, nullptr);
  CMPICount count = inst != nullptr ? inst->ft->getPropertyCount(inst, nullptr)
                                    : op->ft->getKeyCount(op, nullptr);
  for (CMPICount i = 0; i < count; ++i) {
    const char* name = nullptr;
    CMPIData data = inst != nullptr ? inst->ft->getPropertyAt(inst, i, &name, nullptr)
                                    : op->ft->getKeyAt(op, i, &name, nullptr);
    if (data.state != CMPI_goodValue) continue;
    host.properties.push_back({name, data.type, DataToText(data)});
  }
  return host;
}

// An object path of the class without keys, released on scope exit.
class TPath {
 public:
  // No keys are ever added. The provider only borrows the path during the one call, and the
  // destructor releases it when the operation's scope ends.
  TPath(const std::string& nameSpace, const std::string& className)
      : op_(GetBroker()->eft->newObjectPath(GetBroker(), nameSpace.c_str(), className.c_str(),
                                            nullptr)) {}
  ~TPath() { op_->ft->release(op_); }
  TPath(const TPath&) = delete;
  TPath& operator=(const TPath&) = delete;
  const CMPIObjectPath* Get() const { return op_; }

 private:
  CMPIObjectPath* op_;
};

}  // namespace

// Linear scan with strcasecmp that returns the first match, so "name" finds "Name". The pointer
// aims into properties and is invalid once that vector changes.
const THostProperty* THostInstance::Find(const std::string& name) const {
  for (const THostProperty& property : properties) {
    if (strcasecmp(property.name.c_str(), name.c_str()) == 0) return &property;
  }
  return nullptr;
}

TCMPIProvider::TCMPIProvider(std::string name, CMPIInstanceMI* instanceMI, CMPIMethodMI* methodMI)
    : name_(std::move(name)), instanceMI_(instanceMI), methodMI_(methodMI) {}

// Cleans up the method interface first, when there is one, and then the instance interface, which
// is never checked for null. Both statuses go through Take only to free their messages and are
// then discarded.
TCMPIProvider::~TCMPIProvider() {
  if (methodMI_ != nullptr) Take(methodMI_->ft->cleanup(methodMI_, GetContext(), 0));
  Take(instanceMI_->ft->cleanup(instanceMI_, GetContext(), 0));
}

THostStatus TCMPIProvider::EnumerateInstances(const std::string& nameSpace,
                                              const std::string& className,
                                              std::vector<THostInstance>& out) {
  // getObjectPath hands back a new path that must be released here. The conversion happens while
  // the collector still owns the instance.
  return EnumerateInstances(nameSpace, className, [&out](const CMPIInstance* inst) {
    CMPIObjectPath* op = inst->ft->getObjectPath(inst, nullptr);
    out.push_back(ToHost(op, inst));
    op->ft->release(op);
  });
}

// The provider's call returns before any instance reaches take. Instances are passed on even when
// the status is a failure, and they die with the collector when this method returns.
THostStatus TCMPIProvider::EnumerateInstances(const std::string& nameSpace,
                                              const std::string& className,
                                              const std::function<void(const CMPIInstance*)>& take) {
  TPath path(nameSpace, className);
  TResultCollector result;
  THostStatus status = Take(instanceMI_->ft->enumerateInstances(instanceMI_, GetContext(),
                                                               result.Get(), path.Get(), nullptr));
  for (const CMPIInstance* inst : result.Instances()) take(inst);
  return status;
}

THostStatus TCMPIProvider::EnumerateInstanceNames(const std::string& nameSpace,
                                                  const std::string& className,
                                                  std::vector<THostInstance>& out) {
  TPath path(nameSpace, className);
  TResultCollector result;
  THostStatus status = Take(instanceMI_->ft->enumerateInstanceNames(instanceMI_, GetContext(),
                                                                   result.Get(), path.Get()));
  // Names are built from each path's key bindings alone, because ToHost gets no instance here.
  for (const CMPIObjectPath* op : result.ObjectPaths()) out.push_back(ToHost(op, nullptr));
  return status;
}

// Whatever the provider returns into the collector is dropped. Only the status tells whether
// getInstance is supported.
THostStatus TCMPIProvider::GetInstance(const std::string& nameSpace, const std::string& className) {
  TPath path(nameSpace, className);
  TResultCollector result;
  return Take(instanceMI_->ft->getInstance(instanceMI_, GetContext(), result.Get(), path.Get(),
                                           nullptr));
}

THostStatus TCMPIProvider::CreateInstance(const std::string& nameSpace,
                                          const std::string& className) {
  TPath path(nameSpace, className);
  TResultCollector result;
  // An empty instance on the keyless path, passed in and released after the call whatever the
  // status.
  CMPIInstance* inst = GetBroker()->eft->newInstance(GetBroker(), path.Get(), nullptr);
  THostStatus status = Take(instanceMI_->ft->createInstance(instanceMI_, GetContext(),
                                                           result.Get(), path.Get(), inst));
  inst->ft->release(inst);
  return status;
}

THostStatus TCMPIProvider::ModifyInstance(const std::string& nameSpace,
                                          const std::string& className) {
  TPath path(nameSpace, className);
  TResultCollector result;
  CMPIInstance* inst = GetBroker()->eft->newInstance(GetBroker(), path.Get(), nullptr);
  THostStatus status = Take(instanceMI_->ft->modifyInstance(
      instanceMI_, GetContext(), result.Get(), path.Get(), inst, nullptr));
  inst->ft->release(inst);
  return status;
}

THostStatus TCMPIProvider::DeleteInstance(const std::string& nameSpace,
                                          const std::string& className) {
  TPath path(nameSpace, className);
  TResultCollector result;
  return Take(
      instanceMI_->ft->deleteInstance(instanceMI_, GetContext(), result.Get(), path.Get()));
}

THostStatus TCMPIProvider::InvokeMethod(const std::string& nameSpace, const std::string& className,
                                        const std::string& method) {
  // Answers without calling the provider when the library exported no method factory.
  if (methodMI_ == nullptr) return {CMPI_RC_ERR_NOT_SUPPORTED, name_ + ": no method interface"};
  TPath path(nameSpace, className);
  TResultCollector result;
  // Both argument lists stay empty, and any output the provider writes is discarded together with
  // them.
  CMPIArgs* in = GetBroker()->eft->newArgs(GetBroker(), nullptr);
  CMPIArgs* out = GetBroker()->eft->newArgs(GetBroker(), nullptr);
  THostStatus status = Take(methodMI_->ft->invokeMethod(methodMI_, GetContext(), result.Get(),
                                                        path.Get(), method.c_str(), in, out));
  in->ft->release(in);
  out->ft->release(out);
  return status;
}

std::shared_ptr<TProviderLibrary> TProviderLibrary::Load(const std::string& dir,
                                                         const std::string& name) {
  // The constructor is private, so std::make_shared cannot be used and the object is wrapped with
  // new.
  return std::shared_ptr<TProviderLibrary>(
      new TProviderLibrary(TOSSpecific::LoadNSPLibrary(dir, name)));
}

// Resolves against the current directory, then splits at the last '/'. For example,
// "/opt/p/libx.so" gives dir "/opt/p" and name "libx.so", while "/libx.so" has its slash at 0 and
// gives dir "/".
std::shared_ptr<TProviderLibrary> TProviderLibrary::LoadPath(const std::string& path) {
  std::string full = TOSSpecific::RelocateRelativePath(TOSSpecific::GetCurrentDir(), path);
  size_t slash = full.rfind('/');
  std::string dir = slash == 0 ? "/" : full.substr(0, slash);
  return Load(dir, full.substr(slash + 1));
}

std::vector<TKitProvider> TProviderLibrary::ListKitProviders() const {
  std::vector<TKitProvider> providers;
  // "cimple_module" is looked up as a function that returns the head of a linked Registration
  // list. A library without it yields an empty list. Entries lacking a provider name or meta class
  // are skipped.
  auto module = reinterpret_cast<cimple::Registration* (*)()>(library_->FindSymbol("cimple_module"));
  if (module == nullptr) return providers;
  for (const cimple::Registration* r = module(); r != nullptr; r = r->next) {
    if (r->provider_name == nullptr || r->meta_class == nullptr) continue;
    providers.push_back({r->provider_name, r->meta_class->name, r->meta_class});
  }
  return providers;
}

std::unique_ptr<TCMPIProvider> TProviderLibrary::OpenProvider(
    const std::string& providerName) const {
  // The factory symbol name is the provider name plus a fixed suffix, so "Foo" looks for
  // "Foo_Create_InstanceMI".
  auto instanceFactory = reinterpret_cast<CMPIInstanceMIFactory>(
      library_->FindSymbol(providerName + "_Create_InstanceMI"));
  if (instanceFactory == nullptr) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        GetPath() + " has no instance provider " + providerName);
  }
  // The factories get this process's single broker and the shared empty context.
  CMPIInstanceMI* instanceMI = instanceFactory(GetBroker(), GetContext());
  if (instanceMI == nullptr) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        GetPath() + ": provider " + providerName + " gave no instance interface");
  }
  // The method interface is optional: a missing factory leaves methodMI null, and InvokeMethod
  // then reports not supported.
  auto methodFactory = reinterpret_cast<CMPIMethodMIFactory>(
      library_->FindSymbol(providerName + "_Create_MethodMI"));
  CMPIMethodMI* methodMI =
      methodFactory != nullptr ? methodFactory(GetBroker(), GetContext()) : nullptr;
  return std::make_unique<TCMPIProvider>(providerName, instanceMI, methodMI);
}

}  // namespace cmpi
