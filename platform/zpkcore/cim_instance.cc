#include "platform/zpkcore/cim_instance.h"

#include "platform/zpkcore/cim_associators.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

class TCIMProperty final : public ICIMProperty {
 public:
  TCIMProperty(std::shared_ptr<const TCIMInstance> instance, size_t index,
               std::shared_ptr<ICIMPropertyDecl> decl)
      : instance_(std::move(instance)), index_(index), decl_(std::move(decl)) {}
  const std::string& GetName() const override { return decl_->GetName(); }
  int GetType() const override { return decl_->GetType(); }
  const TCIMValue& GetValue() const override { return instance_->ValueAt(index_); }

 private:
  std::shared_ptr<const TCIMInstance> instance_;
  size_t index_;
  std::shared_ptr<ICIMPropertyDecl> decl_;
};

}  // namespace

TCIMInstance::TCIMInstance(std::shared_ptr<ICIMClass> cls) : class_(std::move(cls)) {}

std::shared_ptr<ICIMNamespace> TCIMInstance::GetNamespace() const {
  if (attached_) {
    if (auto owner = owner_.lock()) return owner;
  }
  return class_->GetNamespace();
}

void TCIMInstance::Delete(const TCIMParams& params) {
  auto owner = attached_ ? owner_.lock() : nullptr;
  if (!owner) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        "instance of " + GetClassName() + " is not in a namespace");
  }
  owner->DeleteInstance(shared_from_this(), params);
}

TCIMReference TCIMInstance::GetReference(const TCIMParams&) const {
  auto ns = GetNamespace();
  TCIMReference ref(GetClassName(), ns ? ns->GetName() : std::string());
  const auto& decls = class_->GetPropertyDecls();
  for (size_t i = 0; i < decls.size(); ++i) {
    if (decls[i]->IsKey()) ref.AddKey(decls[i]->GetName(), ValueAt(i));
  }
  return ref;
}

bool TCIMInstance::Associators(const TCIMInstanceCallback& callback, const std::string& assocClass,
                               const std::string& resultClass, const std::string& role,
                               const std::string& resultRole, const TCIMParams& params) {
  return TCIMAssociators::Associators(shared_from_this(), callback, assocClass, resultClass, role,
                                      resultRole, params);
}

std::shared_ptr<ICIMProperty> TCIMInstance::GetProperty(const std::string& name,
                                                        const TCIMParams&) const {
  int index = class_->FindPropertyIndex(name);
  if (index < 0) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        "property " + name + " is not declared in class " + GetClassName());
  }
  return std::make_shared<TCIMProperty>(shared_from_this(), static_cast<size_t>(index),
                                        class_->GetPropertyDecls()[static_cast<size_t>(index)]);
}

void TCIMInstance::SetProperty(const std::string& name, TCIMValue value, const TCIMParams&) {
  int found = class_->FindPropertyIndex(name);
  if (found < 0) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        "property " + name + " is not declared in class " + GetClassName());
  }
  SetAt(static_cast<size_t>(found), std::move(value), name);
}

void TCIMInstance::SetPropertyAt(std::size_t index, TCIMValue value) {
  SetAt(index, std::move(value), class_->GetPropertyDecls()[index]->GetName());
}

void TCIMInstance::SetPropertiesAt(std::vector<std::pair<std::size_t, TCIMValue>>& values) {
  values_.Reserve(values_.Size() + values.size());
  const auto& decls = class_->GetPropertyDecls();
  for (auto& [index, value] : values) SetAt(index, std::move(value), decls[index]->GetName());
  values.clear();
}

void TCIMInstance::SetAt(std::size_t index, TCIMValue value, const std::string& name) {
  const auto& decl = class_->GetPropertyDecls()[index];
  if (value.GetType() != decl->GetType()) value = value.ConvertTo(decl->GetType());
  if (attached_ && decl->IsKey() && !(ValueAt(index) == value)) {
    throw TZPKException(TZPKStatusCode::kInvalidState,
                        "key property " + name + " of an instance in a namespace cannot change");
  }
  // Room for all the class declares, unless room was reserved: filling an
  // instance allocates once.
  if (values_.Capacity() == 0) values_.Reserve(class_->GetPropertyDecls().size());
  values_.Set(index, std::move(value));
}

bool TCIMInstance::IsPropertySet(const std::string& name) const {
  int index = class_->FindPropertyIndex(name);
  if (index < 0) return false;
  const TCIMValue* value = values_.Find(static_cast<size_t>(index));
  return value != nullptr && value->GetType() != kCIMTypeNone;
}

void TCIMInstance::ForEachProperty(
    const std::function<void(const ICIMPropertyDecl&, const TCIMValue&)>& visit) const {
  const auto& decls = class_->GetPropertyDecls();
  size_t next = 0;  // the first stored value not visited yet
  for (size_t i = 0; i < decls.size(); ++i) {
    if (next < values_.Size() && values_.IndexAt(next) == i) {
      const TCIMValue& value = values_.ValueAt(next++);
      if (value.GetType() != kCIMTypeNone) {
        visit(*decls[i], value);
        continue;
      }
    }
    visit(*decls[i], decls[i]->GetDefaultValue());
  }
}

void TCIMInstance::Attach(std::weak_ptr<ICIMNamespace> owner, std::uint64_t slot) {
  values_.ShrinkToFit();
  ownerAddress_ = owner.lock().get();
  owner_ = std::move(owner);
  slot_ = slot;
  attached_ = true;
}

void TCIMInstance::Detach() {
  owner_.reset();
  ownerAddress_ = nullptr;
  slot_ = 0;
  attached_ = false;
}

bool TCIMInstance::IsAttachedTo(const ICIMNamespace* nameSpace) const {
  // Enumerations ask this of every instance: no lock of the owner, whose
  // reference count all instances share. A namespace made where a gone one
  // was has its address: the owner must still be alive.
  return attached_ && nameSpace != nullptr && ownerAddress_ == nameSpace && !owner_.expired();
}

const TCIMValue& TCIMInstance::ValueAt(size_t index) const {
  const TCIMValue* value = values_.Find(index);
  if (value != nullptr && value->GetType() != kCIMTypeNone) return *value;
  return class_->GetPropertyDecls()[index]->GetDefaultValue();
}

}  // namespace NORXZPK20
