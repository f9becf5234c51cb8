#pragma once
// Class meta data of the provider kit: what a generated schema module holds
// for each CIM class. Plain constant tables, so that a module defines them
// statically and a manager may read them. A class lists only the features
// it adds to its superclass; all_features() gives the whole class.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cimple {

enum Type : std::uint8_t {
  BOOLEAN, UINT8, SINT8, UINT16, SINT16, UINT32, SINT32, UINT64, SINT64, STRING, DATETIME
};

// Feature and class flags.
enum : std::uint32_t {
  FLAG_KEY = 1u << 0,          // feature: part of the instance's key
  FLAG_ARRAY = 1u << 1,        // property: an array of its type
  FLAG_ABSTRACT = 1u << 8,     // class: has no instances of its own
  FLAG_ASSOCIATION = 1u << 9,  // class: an association
};

struct Meta_Class;

struct Meta_Property {
  const char* name;
  Type type;
  std::uint32_t flags = 0;
  const char* default_value = nullptr;  // text of the default, or nullptr
};

struct Meta_Reference {
  const char* name;
  const Meta_Class* ref_class;
  std::uint32_t flags = 0;
};

struct Meta_Method {
  const char* name;
  Type return_type;
};

struct Meta_Class {
  const char* name;
  std::uint32_t flags;
  const Meta_Class* super_class;  // nullptr for a root class
  const Meta_Property* properties;
  std::size_t num_properties;
  const Meta_Reference* references;
  std::size_t num_references;
  const Meta_Method* methods;
  std::size_t num_methods;
};

struct Meta_Repository {
  const Meta_Class* const* classes;
  std::size_t num_classes;
};

// One property or reference of a class with all its superclasses' features.
struct Meta_Feature_Ref {
  const Meta_Property* property;    // one of the two is set
  const Meta_Reference* reference;
  const char* name() const { return property != nullptr ? property->name : reference->name; }
  bool is_key() const {
    return ((property != nullptr ? property->flags : reference->flags) & FLAG_KEY) != 0;
  }
};

// The class's properties and references, the root class's first; a feature
// that a subclass declares again takes the place of the inherited one.
// Names compare without regard to case, as CIM names do.
std::vector<Meta_Feature_Ref> all_features(const Meta_Class* meta_class);

// The method `name` of the class or of a superclass, or nullptr.
const Meta_Method* find_method(const Meta_Class* meta_class, const char* name);

// True when `meta_class` is `ancestor` or derives from it.
bool is_a(const Meta_Class* meta_class, const Meta_Class* ancestor);

// The class of that name in the repository, or nullptr.
const Meta_Class* find_class(const Meta_Repository* repository, const char* name);

bool equal_names(const char* a, const char* b);

}  // namespace cimple
