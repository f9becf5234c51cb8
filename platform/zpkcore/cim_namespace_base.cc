/*
 * Holds the state every namespace kind shares and turns two common failures into exceptions:
 * unsupported operations throw kNotSupported naming the provider, and missing classes throw
 * kNotFound naming class and namespace. GetClass is built on the subclass's FindClass, so each
 * subclass only has to supply the lookup that may return null.
 */
#include "platform/zpkcore/cim_namespace_base.h"

#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TCIMNamespaceBase::TCIMNamespaceBase(std::string name, ICIMNamespaceProvider* provider, int flag)
    : name_(std::move(name)), provider_(provider), flag_(flag) {}

void TCIMNamespaceBase::SetUpcallNamespace(const std::shared_ptr<ICIMNamespace>& upcall,
                                           const TCIMParams&) {
  // Kept as a weak_ptr, so this namespace never keeps its upcall alive; once every owner drops it,
  // GetUpcallNamespace returns null.
  upcall_ = upcall;
}

void TCIMNamespaceBase::AddUnderlyingNamespace(const std::shared_ptr<ICIMNamespace>&,
                                               const TCIMParams&) {
  // Union namespaces override this; every other kind ends here and throws kNotSupported.
  NotSupported("AddUnderlyingNamespace");
}

std::shared_ptr<ICIMClass> TCIMNamespaceBase::GetClass(const std::string& name,
                                                       const TCIMParams& params) {
  auto cls = FindClass(name, params);
  if (!cls) ClassNotFound(name);
  return cls;
}

void TCIMNamespaceBase::NotSupported(const std::string& operation) const {
  // A namespace made without a provider reports "unknown" instead of dereferencing null.
  std::string kind = provider_ ? provider_->GetName() : std::string("unknown");
  throw TZPKException(TZPKStatusCode::kNotSupported,
                      operation + " on a namespace of provider \"" + kind + "\"");
}

void TCIMNamespaceBase::ClassNotFound(const std::string& className) const {
  throw TZPKException(TZPKStatusCode::kNotFound, "class " + className + " in namespace " + name_);
}

}  // namespace NORXZPK20
