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

namespace {

// allocate_shared with room for values after the block it allocates (the
// reference counts and the instance): Make asks for the room here and
// learns where it lies, within one thread.
struct TPendingRoom {
  std::size_t bytes = 0;
  void* at = nullptr;
};
thread_local TPendingRoom pendingRoom;

template <typename T>
struct TRoomAllocator {
  using value_type = T;
  TRoomAllocator() = default;
  template <typename U>
  TRoomAllocator(const TRoomAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    static_assert(alignof(T) % alignof(std::uint64_t) == 0, "the room after it is 8-aligned");
    char* memory = static_cast<char*>(::operator new(bytes + pendingRoom.bytes));
    pendingRoom.at = pendingRoom.bytes == 0 ? nullptr : memory + bytes;
    pendingRoom.bytes = 0;
    return reinterpret_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
  template <typename U>
  bool operator==(const TRoomAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace

TCIMInstance::TCIMInstance(std::shared_ptr<ICIMClass> cls) : class_(std::move(cls)) {}

std::shared_ptr<TCIMInstance> TCIMInstance::Make(std::shared_ptr<ICIMClass> cls, std::size_t capacity) {
  pendingRoom = TPendingRoom{capacity == 0 ? 0 : TCIMPropertyValues::RoomFor(capacity), nullptr};
  auto instance = std::allocate_shared<TCIMInstance>(TRoomAllocator<TCIMInstance>(), std::move(cls));
  if (pendingRoom.at != nullptr) instance->values_.Lend(pendingRoom.at, capacity);
  pendingRoom = TPendingRoom{};
  return instance;
}

bool TCIMInstance::IsModelClass(const ICIMClass& cls) {
  return typeid(cls) == typeid(TCIMClass) || typeid(cls) == typeid(TCIMClassView);
}

std::shared_ptr<ICIMNamespace> TCIMInstance::GetNamespace() const { return class_->GetNamespace(); }

void TCIMInstance::Delete(const TCIMParams& params) {
  auto owner = IsAttached() ? class_->GetNamespace() : nullptr;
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
  for (auto& [index, value] : values) {
    // A reader gives an instance not yet in a namespace its values in
    // declaration order and of their declared types: each goes to the end
    // of the values as it is, with nothing to convert, check or search.
    if (!IsAttached() && values_.CanAppend(index) && value.GetType() == decls[index]->GetType()) {
      values_.Append(index, std::move(value));
    } else {
      SetAt(index, std::move(value), decls[index]->GetName());
    }
  }
  values.clear();
}

void TCIMInstance::SetAt(std::size_t index, TCIMValue value, const std::string& name) {
  const auto& decl = class_->GetPropertyDecls()[index];
  if (value.GetType() != decl->GetType()) value = value.ConvertTo(decl->GetType());
  if (IsAttached() && decl->IsKey() && !(ValueAt(index) == value)) {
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

void TCIMInstance::Attach(const ICIMNamespace* owner, std::uint64_t slot) {
  values_.ShrinkToFit();
  owner_ = owner;
  slot_ = slot;
}

void TCIMInstance::Detach() {
  owner_ = nullptr;
  slot_ = 0;
}

void TCIMInstance::PrefetchAt(const ICIMInstance* instance) {
  // The instance lies after its reference counts, and the room of its
  // values, when it was made with them, right after it. The addresses are
  // worked out as numbers: they may lie outside the object (a removed
  // update's empty handle, an instance of another kind), and a prefetch of
  // any address reads nothing and never faults.
  if (instance == nullptr) return;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(instance);
  const auto address = [](std::uintptr_t number) { return reinterpret_cast<const void*>(number); };
  __builtin_prefetch(address(at - 32));
  __builtin_prefetch(address(at - 8), 1);  // the counts, which dropping a handle writes
  __builtin_prefetch(address(at + 32));
  __builtin_prefetch(address(at + 96));
}

void TCIMInstance::PrefetchValues() const {
  for (std::size_t n = 0; n < values_.Size(); ++n) __builtin_prefetch(&values_.ValueAt(n));
}

void TCIMInstance::PrefetchOwned(TCIMValue::TPrefetchFor use, int depth) const {
  for (std::size_t n = 0; n < values_.Size(); ++n) values_.ValueAt(n).PrefetchOwned(use, depth);
}

const TCIMValue& TCIMInstance::ValueAt(size_t index) const {
  const TCIMValue* value = values_.Find(index);
  if (value != nullptr && value->GetType() != kCIMTypeNone) return *value;
  return class_->GetPropertyDecls()[index]->GetDefaultValue();
}

}  // namespace NORXZPK20
