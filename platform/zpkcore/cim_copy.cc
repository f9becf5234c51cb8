/*
 * Copies schema and data from one namespace into another. CopyClass rebuilds a class in the target
 * from the source class's qualifiers and property declarations, setting each attribute after
 * creation. CopyClasses copies qualifier declarations first, then classes in the source's
 * enumeration order, skipping what the target already has unless replacing. CopyInstance first
 * makes sure the target has the instance's class, copying a missing superclass chain topmost
 * first. It then fills a fresh target instance with the source values, rewriting references, and
 * stores it through ModifyInstance.
 */
#include "platform/zpkcore/cim_copy.h"

#include <vector>

#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// GetQualifierDecl signals absence with kNotFound; any other status is rethrown.
bool HasQualifierDecl(ICIMNamespace& ns, const std::string& name) {
  try {
    ns.GetQualifierDecl(name);
    return true;
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kNotFound) return false;
    throw;
  }
}

void CopyQualifiers(const std::vector<std::shared_ptr<ICIMQualifier>>& qualifiers,
                    const std::function<std::shared_ptr<ICIMQualifier>(const ICIMQualifier&)>& add) {
  // add returns the newly added qualifier, and its propagated flag is set afterwards because
  // adding does not take one.
  for (const auto& q : qualifiers) add(*q)->SetPropagated(q->IsPropagated());
}

TCIMReference Retargeted(TCIMReference ref, const std::string& from, const std::string& to) {
  // Only references with no namespace or with the source namespace are rewritten, and they lose
  // their host. Copying from "root" to "copy", a reference to "root" or to "" becomes one to
  // "copy"; a reference to "other" is kept.
  if (ref.GetNamespace().empty() || ref.GetNamespace() == from) {
    ref.SetNamespace(to);
    ref.SetHost({});
  }
  return ref;
}

TCIMValue Retargeted(const TCIMValue& value, const std::string& from, const std::string& to) {
  // A null is returned unchanged, even when it is of reference type.
  if (value.IsNull()) return value;
  if (value.GetType() == kCIMReference) {
    return TCIMValue::Reference(Retargeted(value.GetReference(), from, to));
  }
  if (value.GetType() == kCIMReferenceArray) {
    // Arrays are rebuilt element by element, since each element may need its own rewrite.
    std::vector<TCIMValue> elements;
    for (const TCIMValue& e : value.GetArray()) elements.push_back(Retargeted(e, from, to));
    return TCIMValue(kCIMReferenceArray, std::move(elements));
  }
  return value;
}

}  // namespace

std::shared_ptr<ICIMClass> TCIMCopy::CopyClass(const ICIMClass& cls,
                                               const std::shared_ptr<ICIMNamespace>& to,
                                               const TCIMParams& params) {
  auto copy = to->AllocateClass(cls.GetName(), cls.GetSuperClassName(), params);
  CopyQualifiers(cls.GetQualifiers(), [&](const ICIMQualifier& q) {
    return copy->AddQualifier(q.GetName(), q.GetValue(), q.GetFlavor());
  });
  for (const auto& decl : cls.GetPropertyDecls()) {
    // AddPropertyDecl yields a declaration with only name and type, so every other attribute is
    // set on it afterwards.
    auto d = copy->AddPropertyDecl(decl->GetName(), decl->GetType());
    d->SetReferenceClass(decl->GetReferenceClass());
    d->SetClassOrigin(decl->GetClassOrigin());
    d->SetPropagated(decl->IsPropagated());
    d->SetArraySize(decl->GetArraySize());
    d->SetEmbeddedObject(decl->GetEmbeddedObject());
    d->SetDefaultValue(decl->GetDefaultValue());
    CopyQualifiers(decl->GetQualifiers(), [&](const ICIMQualifier& q) {
      return d->AddQualifier(q.GetName(), q.GetValue(), q.GetFlavor());
    });
  }
  return copy;
}

void TCIMCopy::CopyClasses(const std::shared_ptr<ICIMNamespace>& from,
                           const std::shared_ptr<ICIMNamespace>& to, bool replaceExisting,
                           const TCIMParams& params) {
  from->EnumerateQualifierDecls([&](const std::shared_ptr<ICIMQualifierDecl>& decl) {
    // One lookup per declaration; with replaceExisting true an existing declaration is replaced.
    if (!replaceExisting && HasQualifierDecl(*to, decl->GetName())) return true;
    auto copy = to->AllocateQualifierDecl(decl->GetName(), decl->GetType(), params);
    copy->SetArraySize(decl->GetArraySize());
    copy->SetDefaultValue(decl->GetDefaultValue());
    copy->SetFlavor(decl->GetFlavor());
    copy->SetScopes(decl->GetScopes());
    return true;
  });
  from->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
    if (replaceExisting || !to->FindClass(cls->GetName())) CopyClass(*cls, to, params);
    return true;
  });
}

std::shared_ptr<ICIMInstance> TCIMCopy::CopyInstance(const std::shared_ptr<ICIMInstance>& instance,
                                                     const std::shared_ptr<ICIMNamespace>& to,
                                                     const TCIMParams& params) {
  // May be null for an instance in no namespace. Then no superclass is looked up, and only
  // references with an empty namespace are rewritten.
  auto source = instance->GetNamespace();
  auto cls = to->FindClass(instance->GetClassName());
  if (!cls) {
    // The missing class with the superclasses the source knows, topmost first.
    std::vector<std::shared_ptr<ICIMClass>> chain{instance->GetClassDecl()};
    // The walk stops at a root, at a superclass the target already has, at one the source lacks,
    // or at 64 classes, which bounds a cyclic chain. For C : B : A with A already in the target,
    // the chain is [C, B].
    while (source && chain.size() < 64 && !chain.back()->GetSuperClassName().empty() &&
           !to->FindClass(chain.back()->GetSuperClassName())) {
      auto super = source->FindClass(chain.back()->GetSuperClassName());
      if (!super) break;
      chain.push_back(super);
    }
    // Reversed, so each superclass is defined before its subclass: B, then C.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) CopyClass(**it, to);
    // GetClass throws if the class is still missing.
    cls = to->GetClass(instance->GetClassName());
  }
  const std::string from = source ? source->GetName() : std::string();
  auto copy = cls->AllocateInstance();
  instance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
    // Unset nulls are skipped, as are properties the target's class does not declare, since that
    // class may differ from the source's.
    if ((value.IsNull() && !instance->IsPropertySet(decl.GetName())) ||
        cls->FindPropertyIndex(decl.GetName()) < 0) {
      return;
    }
    copy->SetProperty(decl.GetName(), Retargeted(value, from, to->GetName()));
  });
  // The stored instance is returned, which may be the copy itself.
  return to->ModifyInstance(copy, params);
}

}  // namespace NORXZPK20
