#pragma once
// CIM classes. A class holds all its property declarations, the inherited
// ones included (as CIM-XML lists them); the superclass is known by name.
// TCIMClass is the declaration as a namespace stores it; TCIMClassView shows
// a declaration of another namespace as a class of the namespace that
// offers it (a union or provider namespace), so that its instances are
// enumerated there.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_property.h"
#include "platform/zpkcore/cim_qualifier.h"

namespace NORXZPK20 {

class ICIMClass {
 public:
  virtual ~ICIMClass() = default;
  virtual const std::string& GetName() const = 0;
  virtual const std::string& GetSuperClassName() const = 0;  // "" for a root class
  // The namespace the class belongs to; null once that namespace is gone.
  virtual std::shared_ptr<ICIMNamespace> GetNamespace() const = 0;

  virtual std::shared_ptr<ICIMQualifier> GetQualifier(const std::string& name,
                                                      const TCIMParams& params = {}) const = 0;
  virtual std::shared_ptr<ICIMQualifier> FindQualifier(const std::string& name) const = 0;
  virtual std::shared_ptr<ICIMQualifier> AddQualifier(const std::string& name, TCIMValue value,
                                                      const TCIMQualifierFlavor& flavor = {},
                                                      const TCIMParams& params = {}) = 0;
  virtual const std::vector<std::shared_ptr<ICIMQualifier>>& GetQualifiers() const = 0;
  virtual bool IsAssociation() const = 0;  // an Association qualifier with the value TRUE

  // Declares a property; a declaration of the same name (in any case) is
  // replaced in its place and keeps the spelling it was first declared with.
  // Every lookup by name here ignores case.
  virtual std::shared_ptr<ICIMPropertyDecl> AddPropertyDecl(const std::string& name, int type,
                                                            const TCIMParams& params = {}) = 0;
  // Throws status 15 when the class does not declare the property.
  virtual std::shared_ptr<ICIMPropertyDecl> GetPropertyDecl(const std::string& name,
                                                            const TCIMParams& params = {}) const = 0;
  virtual std::shared_ptr<ICIMPropertyDecl> FindPropertyDecl(const std::string& name) const = 0;
  // Position of the declaration in GetPropertyDecls, -1 when undeclared.
  virtual int FindPropertyIndex(const std::string& name) const = 0;
  virtual const std::vector<std::shared_ptr<ICIMPropertyDecl>>& GetPropertyDecls() const = 0;
  virtual std::vector<std::string> GetKeyNames() const = 0;  // sorted by name, case ignored

  // A new instance of this class, not yet in any namespace (see
  // ICIMNamespace::ModifyInstance); its properties start at their defaults.
  virtual std::shared_ptr<ICIMInstance> AllocateInstance(const TCIMParams& params = {}) = 0;
  // Calls `callback` for each instance of the class in its namespace;
  // flag kCIMEnumDeep (1) includes subclasses. False when the callback stopped it.
  virtual bool EnumerateInstances(const TCIMInstanceCallback& callback, int flag,
                                  const TCIMParams& params = {}) = 0;
};

class TCIMClass final : public ICIMClass, public std::enable_shared_from_this<TCIMClass> {
 public:
  TCIMClass(std::string name, std::string superClass, std::weak_ptr<ICIMNamespace> nameSpace);

  const std::string& GetName() const override { return name_; }
  const std::string& GetSuperClassName() const override { return superClass_; }
  std::shared_ptr<ICIMNamespace> GetNamespace() const override { return namespace_.lock(); }
  std::shared_ptr<ICIMQualifier> GetQualifier(const std::string& name,
                                              const TCIMParams& params = {}) const override;
  std::shared_ptr<ICIMQualifier> FindQualifier(const std::string& name) const override {
    return qualifiers_.Find(name);
  }
  std::shared_ptr<ICIMQualifier> AddQualifier(const std::string& name, TCIMValue value,
                                              const TCIMQualifierFlavor& flavor = {},
                                              const TCIMParams& params = {}) override;
  const std::vector<std::shared_ptr<ICIMQualifier>>& GetQualifiers() const override {
    return qualifiers_.All();
  }
  bool IsAssociation() const override { return qualifiers_.IsTrue("Association"); }
  std::shared_ptr<ICIMPropertyDecl> AddPropertyDecl(const std::string& name, int type,
                                                    const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMPropertyDecl> GetPropertyDecl(const std::string& name,
                                                    const TCIMParams& params = {}) const override;
  std::shared_ptr<ICIMPropertyDecl> FindPropertyDecl(const std::string& name) const override;
  int FindPropertyIndex(const std::string& name) const override;
  const std::vector<std::shared_ptr<ICIMPropertyDecl>>& GetPropertyDecls() const override {
    return properties_;
  }
  std::vector<std::string> GetKeyNames() const override;
  std::shared_ptr<ICIMInstance> AllocateInstance(const TCIMParams& params = {}) override;
  bool EnumerateInstances(const TCIMInstanceCallback& callback, int flag,
                          const TCIMParams& params = {}) override;

 private:
  std::string name_, superClass_;
  std::weak_ptr<ICIMNamespace> namespace_;
  TCIMQualifierList qualifiers_;
  std::vector<std::shared_ptr<ICIMPropertyDecl>> properties_;
  TCIMNameMap<int> propertyIndex_;
};

class TCIMClassView final : public ICIMClass, public std::enable_shared_from_this<TCIMClassView> {
 public:
  TCIMClassView(std::shared_ptr<ICIMClass> declaration, std::weak_ptr<ICIMNamespace> nameSpace)
      : decl_(std::move(declaration)), namespace_(std::move(nameSpace)) {}

  const std::string& GetName() const override { return decl_->GetName(); }
  const std::string& GetSuperClassName() const override { return decl_->GetSuperClassName(); }
  std::shared_ptr<ICIMNamespace> GetNamespace() const override { return namespace_.lock(); }
  std::shared_ptr<ICIMQualifier> GetQualifier(const std::string& name,
                                              const TCIMParams& params = {}) const override {
    return decl_->GetQualifier(name, params);
  }
  std::shared_ptr<ICIMQualifier> FindQualifier(const std::string& name) const override {
    return decl_->FindQualifier(name);
  }
  std::shared_ptr<ICIMQualifier> AddQualifier(const std::string& name, TCIMValue value,
                                              const TCIMQualifierFlavor& flavor = {},
                                              const TCIMParams& params = {}) override {
    return decl_->AddQualifier(name, std::move(value), flavor, params);
  }
  const std::vector<std::shared_ptr<ICIMQualifier>>& GetQualifiers() const override {
    return decl_->GetQualifiers();
  }
  bool IsAssociation() const override { return decl_->IsAssociation(); }
  std::shared_ptr<ICIMPropertyDecl> AddPropertyDecl(const std::string& name, int type,
                                                    const TCIMParams& params = {}) override {
    return decl_->AddPropertyDecl(name, type, params);
  }
  std::shared_ptr<ICIMPropertyDecl> GetPropertyDecl(const std::string& name,
                                                    const TCIMParams& params = {}) const override {
    return decl_->GetPropertyDecl(name, params);
  }
  std::shared_ptr<ICIMPropertyDecl> FindPropertyDecl(const std::string& name) const override {
    return decl_->FindPropertyDecl(name);
  }
  int FindPropertyIndex(const std::string& name) const override {
    return decl_->FindPropertyIndex(name);
  }
  const std::vector<std::shared_ptr<ICIMPropertyDecl>>& GetPropertyDecls() const override {
    return decl_->GetPropertyDecls();
  }
  std::vector<std::string> GetKeyNames() const override { return decl_->GetKeyNames(); }
  std::shared_ptr<ICIMInstance> AllocateInstance(const TCIMParams& params = {}) override;
  bool EnumerateInstances(const TCIMInstanceCallback& callback, int flag,
                          const TCIMParams& params = {}) override;

 private:
  std::shared_ptr<ICIMClass> decl_;
  std::weak_ptr<ICIMNamespace> namespace_;
};

}  // namespace NORXZPK20
