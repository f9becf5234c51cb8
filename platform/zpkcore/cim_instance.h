#pragma once
// CIM instances. An instance has a value for every property its class
// declares (its default until set). GetProperty of a declared but unset
// property gives its default (most often null); of an undeclared one it
// throws status 15. A property set to null stays set, apart from one never set.
// Only the values set are stored; the rest are read from the class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/zpkcore/cim_class.h"
#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/cim_property.h"
#include "platform/zpkcore/cim_property_values.h"
#include "platform/zpkcore/cim_reference.h"

namespace NORXZPK20 {

class ICIMInstance {
 public:
  virtual ~ICIMInstance() = default;
  virtual const std::string& GetClassName() const = 0;
  // The namespace that holds the instance, else the namespace of its class.
  virtual std::shared_ptr<ICIMNamespace> GetNamespace() const = 0;
  // Removes the instance from its namespace; status 15 when it is in none.
  virtual void Delete(const TCIMParams& params = {}) = 0;
  // Namespace, class and key properties.
  virtual TCIMReference GetReference(const TCIMParams& params = {}) const = 0;
  virtual std::shared_ptr<ICIMClass> GetClassDecl(const TCIMParams& params = {}) const = 0;
  // Calls `callback` once for every instance of the instance's namespace
  // that an instance of `assocClass` (any association class when empty)
  // links to this one: one of its reference properties (named `role`,
  // when given) refers to this instance and another (named `resultRole`,
  // when given) to the result, whose class must be `resultClass` or one of
  // its subclasses (any class when empty). False when the callback stopped it.
  virtual bool Associators(const TCIMInstanceCallback& callback, const std::string& assocClass,
                           const std::string& resultClass, const std::string& role,
                           const std::string& resultRole, const TCIMParams& params = {}) = 0;
  virtual std::shared_ptr<ICIMProperty> GetProperty(const std::string& name,
                                                    const TCIMParams& params = {}) const = 0;
  // Sets a declared property (status 15 otherwise); the value is converted
  // to the declared type (status 5 when it does not fit). The key
  // properties of an instance that is in a namespace cannot change (status 7).
  virtual void SetProperty(const std::string& name, TCIMValue value,
                           const TCIMParams& params = {}) = 0;
  // Whether the declared property was given a value (null included) rather
  // than left at its default; false for an undeclared one.
  virtual bool IsPropertySet(const std::string& name) const = 0;
  // Calls `visit` for every declared property with its value, in declaration order.
  virtual void ForEachProperty(
      const std::function<void(const ICIMPropertyDecl&, const TCIMValue&)>& visit) const = 0;
};

class TCIMInstance final : public ICIMInstance, public std::enable_shared_from_this<TCIMInstance> {
 public:
  explicit TCIMInstance(std::shared_ptr<ICIMClass> cls);
  // An instance of `cls` with room for `capacity` values in the allocation
  // that holds it and its reference counts: a reader that knows how many
  // values an instance gets fills it without an allocation of its own.
  static std::shared_ptr<TCIMInstance> Make(std::shared_ptr<ICIMClass> cls, std::size_t capacity);
  // Whether `cls` is a class of this model, whose AllocateInstance is
  // Make(cls, 0): a reader may call Make itself instead.
  static bool IsModelClass(const ICIMClass& cls);

  // The in-memory model's instance behind `instance`; nullptr for any other
  // kind. The class is final: its exact type tells it, without a dynamic cast.
  static TCIMInstance* Own(ICIMInstance* instance) {
    return instance != nullptr && typeid(*instance) == typeid(TCIMInstance) ? static_cast<TCIMInstance*>(instance)
                                                                            : nullptr;
  }
  static const TCIMInstance* Own(const ICIMInstance* instance) {
    return Own(const_cast<ICIMInstance*>(instance));
  }

  const std::string& GetClassName() const override { return class_->GetName(); }
  std::shared_ptr<ICIMNamespace> GetNamespace() const override;
  void Delete(const TCIMParams& params = {}) override;
  TCIMReference GetReference(const TCIMParams& params = {}) const override;
  std::shared_ptr<ICIMClass> GetClassDecl(const TCIMParams& params = {}) const override {
    (void)params;
    return class_;
  }
  bool Associators(const TCIMInstanceCallback& callback, const std::string& assocClass,
                   const std::string& resultClass, const std::string& role,
                   const std::string& resultRole, const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMProperty> GetProperty(const std::string& name,
                                            const TCIMParams& params = {}) const override;
  void SetProperty(const std::string& name, TCIMValue value, const TCIMParams& params = {}) override;
  bool IsPropertySet(const std::string& name) const override;
  void ForEachProperty(
      const std::function<void(const ICIMPropertyDecl&, const TCIMValue&)>& visit) const override;

  // SetProperty of the property at declaration index `index`, for a caller
  // that has looked the name up already.
  void SetPropertyAt(std::size_t index, TCIMValue value);
  // SetPropertyAt of each (index, value) in turn, with room made for all of
  // them at once: a reader that collects an instance's values first fills it
  // with one allocation of the size it needs. Leaves `values` empty.
  void SetPropertiesAt(std::vector<std::pair<std::size_t, TCIMValue>>& values);

  // Bookkeeping of the namespace that holds the instance, which is always
  // the namespace of its class and detaches its instances when it goes;
  // attaching gives back the room reserved for values the instance was not given.
  void Attach(const ICIMNamespace* owner, std::uint64_t slot);
  void Detach();
  bool IsAttached() const { return owner_ != nullptr; }
  bool IsAttachedTo(const ICIMNamespace* nameSpace) const {
    return nameSpace != nullptr && owner_ == nameSpace;
  }
  std::uint64_t GetSlot() const { return slot_; }
  // The class, without a copy of its handle.
  const ICIMClass& Class() const { return *class_; }
  // Prefetching for a walk over many instances, each stage a few instances
  // before the next (the memory of one stage is read by the next):
  // PrefetchAt the instance and its values' header, without reading it (a
  // null one asks for nothing); PrefetchValues the values set; the memory
  // owned by the values through TCIMValue::PrefetchOwned.
  static void PrefetchAt(const ICIMInstance* instance);
  void PrefetchValues() const;
  void PrefetchOwned(TCIMValue::TPrefetchFor use, int depth) const;
  // The value given at a declaration index; nullptr where none was (where
  // ValueAt reads the declared default).
  const TCIMValue* GivenValueAt(std::size_t index) const { return values_.Find(index); }
  // The value at a declaration index: the declared default where none was set.
  const TCIMValue& ValueAt(size_t index) const;

 private:
  // SetProperty at a known index; `name` is the property as the caller named it.
  void SetAt(std::size_t index, TCIMValue value, const std::string& name);

  std::shared_ptr<ICIMClass> class_;
  TCIMPropertyValues values_;  // the values set, by declaration index
  // Namespaces hold hundreds of thousands of instances: the owner is known
  // by its address alone (its handle is the class's namespace).
  const ICIMNamespace* owner_ = nullptr;
  std::uint64_t slot_ = 0;
};

}  // namespace NORXZPK20
