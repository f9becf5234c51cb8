#pragma once
// Instances of the kit: one slot per property and reference of the class
// (superclass features included, see all_features), each with a null flag.
// A new instance has every slot null.

#include <vector>

#include "platform/cimple/meta.h"
#include "platform/cimple/values.h"

namespace cimple {

struct Slot {
  Meta_Feature_Ref feature;
  Slot_Value value;

  const char* name() const { return feature.name(); }
  bool is_null() const;
};

class Instance {
 public:
  explicit Instance(const Meta_Class* meta_class);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const Meta_Class* meta_class() const { return meta_class_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  Slot* find(const char* name);
  const Slot* find(const char* name) const;

  // The property `name` when the class has it with the value type T, else nullptr.
  template <class T>
  Property<T>* property(const char* name) {
    Slot* slot = find(name);
    return slot != nullptr ? std::get_if<Property<T>>(&slot->value) : nullptr;
  }
  template <class T>
  const Property<T>* property(const char* name) const {
    const Slot* slot = find(name);
    return slot != nullptr ? std::get_if<Property<T>>(&slot->value) : nullptr;
  }

 private:
  const Meta_Class* meta_class_;
  std::vector<Slot> slots_;
};

// A new instance of the class, all slots null; with `defaults` the
// properties that have a default value carry it. Freed with destroy().
Instance* create(const Meta_Class* meta_class, bool defaults);
void destroy(Instance* instance);

}  // namespace cimple
