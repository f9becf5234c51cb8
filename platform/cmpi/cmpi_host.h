#pragma once
// The object manager's side of loading CMPI providers: a provider library
// is loaded once, its providers' interfaces are made through the library's
// factories with this process's broker, and their results come back as
// plain records. Every call is guarded: a provider's failure is a status.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmpi/cmpi.h"
#include "platform/zpkos/os_specific.h"

namespace cimple {
struct Meta_Class;
}

namespace cmpi {

// A set property of an instance: its CMPI type and its value as text
// (DataToText).
struct THostProperty {
  std::string name;
  CMPIType type = CMPI_null;
  std::string text;
};

struct THostInstance {
  std::string nameSpace;
  std::string className;
  std::vector<THostProperty> properties;  // in the order the provider set them
  // The property of that name (compared without case), or nullptr.
  const THostProperty* Find(const std::string& name) const;
};

struct THostStatus {
  CMPIrc rc = CMPI_RC_OK;
  std::string message;
  bool Ok() const { return rc == CMPI_RC_OK; }
};

// A provider and class that a kit module registers.
struct TKitProvider {
  std::string providerName;
  std::string className;
  const cimple::Meta_Class* metaClass = nullptr;  // the module's meta data of the class
};

// The instance and method interfaces of one provider; cleaned up on destruction.
class TCMPIProvider {
 public:
  TCMPIProvider(std::string name, CMPIInstanceMI* instanceMI, CMPIMethodMI* methodMI);
  ~TCMPIProvider();
  TCMPIProvider(const TCMPIProvider&) = delete;
  TCMPIProvider& operator=(const TCMPIProvider&) = delete;

  const std::string& GetName() const { return name_; }
  // Appends the instances of `className` in namespace `nameSpace` to `out`.
  THostStatus EnumerateInstances(const std::string& nameSpace, const std::string& className,
                                 std::vector<THostInstance>& out);
  // Calls `take` with every instance the provider returns (valid during the call).
  THostStatus EnumerateInstances(const std::string& nameSpace, const std::string& className,
                                 const std::function<void(const CMPIInstance*)>& take);
  // Appends the instance names (class and key properties) to `out`.
  THostStatus EnumerateInstanceNames(const std::string& nameSpace, const std::string& className,
                                     std::vector<THostInstance>& out);
  // The single-instance operations, on an object path without keys and an
  // empty instance; for probing what a provider supports.
  THostStatus GetInstance(const std::string& nameSpace, const std::string& className);
  THostStatus CreateInstance(const std::string& nameSpace, const std::string& className);
  THostStatus ModifyInstance(const std::string& nameSpace, const std::string& className);
  THostStatus DeleteInstance(const std::string& nameSpace, const std::string& className);
  // Method calls need the method interface: without one, "not supported".
  THostStatus InvokeMethod(const std::string& nameSpace, const std::string& className,
                           const std::string& method);

 private:
  std::string name_;
  CMPIInstanceMI* instanceMI_;
  CMPIMethodMI* methodMI_;  // may be null
};

class TProviderLibrary {
 public:
  // Loads `name` from directory `dir` with the core library's module checks
  // (TOSSpecific::LoadNSPLibrary: absolute directory, no separators in the
  // name, not writable by group or others). Throws TZPKException.
  static std::shared_ptr<TProviderLibrary> Load(const std::string& dir, const std::string& name);
  // The same for a path; a relative path counts from the current directory.
  static std::shared_ptr<TProviderLibrary> LoadPath(const std::string& path);

  const std::string& GetPath() const { return library_->GetPath(); }
  // The providers of a kit module (its "cimple_module" list), in list order;
  // empty for a library that has no such list.
  std::vector<TKitProvider> ListKitProviders() const;
  // Makes the provider's interfaces through "<provider>_Create_InstanceMI"
  // and, when exported, "<provider>_Create_MethodMI". Throws TZPKException
  // (status 15) when the library has no instance interface for it.
  std::unique_ptr<TCMPIProvider> OpenProvider(const std::string& providerName) const;

 private:
  explicit TProviderLibrary(std::shared_ptr<NORXZPK20::TNSPLibrary> library)
      : library_(std::move(library)) {}
  std::shared_ptr<NORXZPK20::TNSPLibrary> library_;
};

}  // namespace cmpi
