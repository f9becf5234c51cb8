#pragma once
// A CIM namespace: classes, qualifier declarations and instances, served by
// a namespace provider (cim_namespace_provider.h). Lookups that name a
// missing class or instance throw status 15; Find* variants return null.
// Namespaces are not thread-safe: one thread uses them at a time.

#include <memory>
#include <string>

#include "platform/zpkcore/cim_class.h"
#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_qualifier.h"
#include "platform/zpkcore/cim_reference.h"
#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

class ICIMNamespace {
 public:
  virtual ~ICIMNamespace() = default;
  virtual const std::string& GetName() const = 0;  // for example "root/cimv2"
  virtual ICIMNamespaceProvider* GetNamespaceProvider() const = 0;
  virtual int GetCreationFlag() const = 0;  // as given to CreateNamespace
  // The namespace a provider namespace may call back into; held weakly.
  virtual void SetUpcallNamespace(const std::shared_ptr<ICIMNamespace>& upcall,
                                  const TCIMParams& params = {}) = 0;
  virtual std::shared_ptr<ICIMNamespace> GetUpcallNamespace() const = 0;
  // Union namespaces only (status 3 elsewhere).
  virtual void AddUnderlyingNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                      const TCIMParams& params = {}) = 0;

  // Defines a class, empty, ready to be filled. Defining a class again
  // replaces the declaration; instances already made keep the one they were made from.
  virtual std::shared_ptr<ICIMClass> AllocateClass(const std::string& name,
                                                   const std::string& superClass,
                                                   const TCIMParams& params = {}) = 0;
  virtual std::shared_ptr<ICIMClass> GetClass(const std::string& name,
                                              const TCIMParams& params = {}) = 0;
  virtual std::shared_ptr<ICIMClass> FindClass(const std::string& name,
                                               const TCIMParams& params = {}) = 0;
  // Every class, superclasses before their subclasses, otherwise in the order of definition.
  virtual bool EnumerateClasses(const TCIMClassCallback& callback,
                                const TCIMParams& params = {}) = 0;

  // Declares a qualifier (replacing one of the same name).
  virtual std::shared_ptr<ICIMQualifierDecl> AllocateQualifierDecl(const std::string& name,
                                                                   int type,
                                                                   const TCIMParams& params = {}) = 0;
  virtual std::shared_ptr<ICIMQualifierDecl> GetQualifierDecl(const std::string& name,
                                                              const TCIMParams& params = {}) = 0;
  virtual bool EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                                       const TCIMParams& params = {}) = 0;

  // The instance that `path` names (class or subclass, equal keys).
  virtual std::shared_ptr<ICIMInstance> GetInstance(const TCIMReference& path,
                                                    const TCIMParams& params = {}) = 0;
  virtual void DeleteInstance(const std::shared_ptr<ICIMInstance>& instance,
                              const TCIMParams& params = {}) = 0;
  // Adds the instance, or replaces the one with the same class and keys in
  // its place; instances of a class without keys are always added. Returns
  // the stored instance: the one given when it was allocated from a class
  // of this namespace and is in no namespace yet, else a copy.
  virtual std::shared_ptr<ICIMInstance> ModifyInstance(const std::shared_ptr<ICIMInstance>& instance,
                                                       const TCIMParams& params = {}) = 0;
  virtual void ClearInstances(const TCIMParams& params = {}) = 0;
  // The instances of a class in the order they were added (a replaced
  // instance keeps its place); flag kCIMEnumDeep includes subclasses.
  // Status 15 for an unknown class. False when the callback stopped it.
  virtual bool EnumerateInstances(const std::string& className,
                                  const TCIMInstanceCallback& callback, int flag,
                                  const TCIMParams& params = {}) = 0;
};

}  // namespace NORXZPK20
