#pragma once
// The namespace of the "plugin" and "cmpi" providers: a class repository
// (an inmem namespace) whose classes the provider modules declare, and
// instances that the modules produce on each enumeration. The instances it
// hands out belong to this namespace (their class is the namespace's), so
// associations among them work here; they cannot be changed or deleted
// here (status 3). The "output" namespace given at creation is kept for
// the modules; instances reach it through the enumeration callbacks.

#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_namespace_base.h"
#include "platform/zpkcore/cim_provider_module.h"

namespace NORXZPK20 {

class TModuleNamespace final : public TCIMNamespaceBase {
 public:
  TModuleNamespace(std::string name, ICIMNamespaceProvider* provider, int flag,
                   std::shared_ptr<ICIMNamespace> repository, std::weak_ptr<ICIMNamespace> output);

  // Lets the module declare its classes and serve them here. A module whose
  // declaration fails is logged (level 0) and left out; the result says which.
  bool AddProviderModule(const std::shared_ptr<ICIMProviderModule>& module);
  std::shared_ptr<ICIMNamespace> GetOutputNamespace() const { return output_.lock(); }

  std::shared_ptr<ICIMClass> AllocateClass(const std::string& name, const std::string& superClass,
                                           const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMClass> FindClass(const std::string& name,
                                       const TCIMParams& params = {}) override;
  bool EnumerateClasses(const TCIMClassCallback& callback, const TCIMParams& params = {}) override;

  std::shared_ptr<ICIMQualifierDecl> AllocateQualifierDecl(const std::string& name, int type,
                                                           const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMQualifierDecl> GetQualifierDecl(const std::string& name,
                                                      const TCIMParams& params = {}) override;
  bool EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                               const TCIMParams& params = {}) override;

  std::shared_ptr<ICIMInstance> GetInstance(const TCIMReference& path,
                                            const TCIMParams& params = {}) override;
  void DeleteInstance(const std::shared_ptr<ICIMInstance>& instance,
                      const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMInstance> ModifyInstance(const std::shared_ptr<ICIMInstance>& instance,
                                               const TCIMParams& params = {}) override;
  void ClearInstances(const TCIMParams& params = {}) override;
  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          int flag, const TCIMParams& params = {}) override;

 private:
  std::shared_ptr<ICIMNamespace> repository_;
  std::weak_ptr<ICIMNamespace> output_;
  std::vector<std::shared_ptr<ICIMProviderModule>> modules_;
};

}  // namespace NORXZPK20
