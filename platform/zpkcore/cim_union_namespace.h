#pragma once
// The "union" namespace: a class repository (an inmem namespace) plus
// underlying namespaces, seen as one. Lookups go to the repository first,
// then to the underlying namespaces in the order they were added; an
// enumeration visits all of them. The parameter "nspID" (a text naming a
// provider, such as "plugin" or "cmpi") given to GetClass or
// EnumerateInstances restricts the call to the underlying namespaces of
// that provider, and GetClass then gives their class itself.

#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_namespace_base.h"

namespace NORXZPK20 {

class TUnionNamespace final : public TCIMNamespaceBase {
 public:
  static constexpr const char* kProviderIdParam = "nspID";

  TUnionNamespace(std::string name, ICIMNamespaceProvider* provider, int flag,
                  std::shared_ptr<ICIMNamespace> repository);

  void AddUnderlyingNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace,
                              const TCIMParams& params = {}) override;

  std::shared_ptr<ICIMClass> AllocateClass(const std::string& name, const std::string& superClass,
                                           const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMClass> GetClass(const std::string& name,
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
  // The namespaces a call with these parameters reaches, in lookup order.
  std::vector<std::shared_ptr<ICIMNamespace>> Members(const TCIMParams& params) const;

  std::shared_ptr<ICIMNamespace> repository_;
  std::vector<std::shared_ptr<ICIMNamespace>> underlying_;
};

}  // namespace NORXZPK20
