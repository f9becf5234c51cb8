/*
 * Shared helpers for the model tests: turn a call into its status, make an inmem namespace,
 * collect one property's text over a class's instances, and store a new instance built from name
 * and value pairs.
 */
#pragma once
// Helpers shared by the CIM model tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/zpkcore.h"

namespace NORXZPK20 {

inline TZPKStatusCode StatusOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TZPKException& e) {
    // Only a TZPKException becomes a status. Any other exception still propagates, and a call that
    // returns normally gives kSuccess.
    return e.GetStatus();
  }
  return TZPKStatusCode::kSuccess;
}

inline std::shared_ptr<ICIMNamespace> NewInMem(const std::string& name = "root/cimv2") {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, name);
}

// The values of one property of every instance a class enumerates.
inline std::vector<std::string> PropertyTexts(ICIMClass& cls, const std::string& property,
                                              int flag = kCIMEnumDeep) {
  std::vector<std::string> texts;
  cls.EnumerateInstances([&](const std::shared_ptr<ICIMInstance>& i) {
    const TCIMValue& v = i->GetProperty(property)->GetValue();
    // A null shows as "<null>", so it stays apart from an empty text.
    texts.push_back(v.IsNull() ? "<null>" : v.ToString(10));
    // Returning true keeps the enumeration going over every instance.
    return true;
  }, flag);
  return texts;
}

inline std::shared_ptr<ICIMInstance> AddInstance(
    ICIMNamespace& ns, const std::string& className,
    const std::vector<std::pair<std::string, TCIMValue>>& values) {
  auto instance = ns.GetClass(className)->AllocateInstance();
  for (const auto& [name, value] : values) instance->SetProperty(name, value);
  // The instance is stored through ModifyInstance, and what that call returns is given back rather
  // than the allocated object.
  return ns.ModifyInstance(instance);
}

}  // namespace NORXZPK20
