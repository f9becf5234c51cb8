#pragma once
// Reading one property from many instances without a lookup by name each
// time: its declaration index is found once for each class in turn, and the
// in-memory model's own instances give their value in place, without the
// property object GetProperty makes.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/zpkcore/cim_instance.h"

namespace NORXZPK20 {

class TCIMPropertyIndex {
 public:
  explicit TCIMPropertyIndex(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // The property's declaration index in `decl`; -1 when it does not declare it.
  int in(const std::shared_ptr<ICIMClass>& decl) {
    if (decl != class_) {
      index_ = decl ? decl->FindPropertyIndex(name_) : -1;
      class_ = decl;
    }
    return index_;
  }

 private:
  std::string name_;
  std::shared_ptr<ICIMClass> class_;  // held: its address names no other class meanwhile
  int index_ = -1;
};

// The value at declaration `index` (of the instance's class) read in place
// when `instance` is the in-memory model's own; nullptr for any other kind,
// which is read through GetProperty.
inline const TCIMValue* ValueInPlace(const ICIMInstance& instance, std::size_t index) {
  const TCIMInstance* own = TCIMInstance::Own(&instance);
  return own != nullptr ? &own->ValueAt(index) : nullptr;
}

// The property's value: read in place where the in-memory model's instance
// has a class that declares it, else through GetProperty, whose property
// object `held` keeps alive for the value; throws as GetProperty does.
inline const TCIMValue& PropertyValue(const ICIMInstance& instance, TCIMPropertyIndex& index,
                                      std::shared_ptr<ICIMProperty>& held) {
  if (std::shared_ptr<ICIMClass> decl = instance.GetClassDecl()) {
    const int at = index.in(decl);
    if (at >= 0) {
      if (const TCIMValue* value = ValueInPlace(instance, static_cast<std::size_t>(at))) return *value;
    }
  }
  held = instance.GetProperty(index.name());
  return held->GetValue();
}

}  // namespace NORXZPK20
