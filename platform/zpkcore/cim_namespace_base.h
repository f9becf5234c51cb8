/*
 * TCIMNamespaceBase stores name, provider, creation flag and upcall and implements their
 * accessors, leaving classes, qualifiers and instances to subclasses. Self and WeakSelf rely on
 * shared_from_this, so a derived namespace has to be owned by a shared_ptr before either is
 * called, which is why providers create namespaces with make_shared.
 */
#pragma once
// What every namespace implementation shares: name, provider, creation
// flag, upcall namespace, and the operations a kind of namespace does not
// support (status 3).

#include <memory>
#include <string>

#include "platform/zpkcore/cim_namespace.h"

namespace NORXZPK20 {

class TCIMNamespaceBase : public ICIMNamespace,
                          public std::enable_shared_from_this<TCIMNamespaceBase> {
 public:
  TCIMNamespaceBase(std::string name, ICIMNamespaceProvider* provider, int flag);

  const std::string& GetName() const override { return name_; }
  ICIMNamespaceProvider* GetNamespaceProvider() const override { return provider_; }
  int GetCreationFlag() const override { return flag_; }
  void SetUpcallNamespace(const std::shared_ptr<ICIMNamespace>& upcall,
                          const TCIMParams& params = {}) override;
  // lock() yields null once the upcall namespace has been destroyed, so callers must check the
  // result.
  std::shared_ptr<ICIMNamespace> GetUpcallNamespace() const override { return upcall_.lock(); }
  void AddUnderlyingNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace,
                              const TCIMParams& params = {}) override;
  // FindClass, or status 15.
  std::shared_ptr<ICIMClass> GetClass(const std::string& name,
                                      const TCIMParams& params = {}) override;

 protected:
  // Throws std::bad_weak_ptr when no shared_ptr owns this object yet, for example when called from
  // a constructor.
  std::shared_ptr<ICIMNamespace> Self() { return shared_from_this(); }
  // Converts through the ICIMNamespace base, giving a handle that can be stored where an
  // ICIMNamespace is expected without holding this namespace alive.
  std::weak_ptr<ICIMNamespace> WeakSelf() { return std::weak_ptr<ICIMNamespace>(Self()); }
  [[noreturn]] void NotSupported(const std::string& operation) const;
  [[noreturn]] void ClassNotFound(const std::string& className) const;

 private:
  std::string name_;
  // Not owned and may be null; NotSupported then names the provider "unknown".
  ICIMNamespaceProvider* provider_;
  int flag_;
  std::weak_ptr<ICIMNamespace> upcall_;
};

}  // namespace NORXZPK20
