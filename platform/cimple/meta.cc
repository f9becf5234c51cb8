/*
 * Queries over the static class tables: name comparison, the flattened property and reference list
 * of a class, method lookup through the superclass chain, ancestry, and class lookup in a
 * repository.
 */
#include "platform/cimple/meta.h"

#include <strings.h>

namespace cimple {

bool equal_names(const char* a, const char* b) {
  // A null name on either side never matches, not even another null.
  return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

std::vector<Meta_Feature_Ref> all_features(const Meta_Class* meta_class) {
  std::vector<const Meta_Class*> chain;
  // The chain is collected leaf first and walked in reverse below, so the root's features are
  // placed first.
  for (const Meta_Class* c = meta_class; c != nullptr; c = c->super_class) chain.push_back(c);
  std::vector<Meta_Feature_Ref> features;
  auto place = [&features](Meta_Feature_Ref feature) {
    for (Meta_Feature_Ref& known : features) {
      // A redeclared name overwrites the inherited entry in place: it keeps the root's position
      // but points at the subclass's declaration. For example, root Name, Id plus subclass id
      // gives Name, then the subclass's id.
      if (equal_names(known.name(), feature.name())) {
        known = feature;
        return;
      }
    }
    features.push_back(feature);
  };
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Meta_Class* c = *it;
    for (std::size_t i = 0; i < c->num_properties; ++i) place({&c->properties[i], nullptr});
    for (std::size_t i = 0; i < c->num_references; ++i) place({nullptr, &c->references[i]});
  }
  return features;
}

const Meta_Method* find_method(const Meta_Class* meta_class, const char* name) {
  for (const Meta_Class* c = meta_class; c != nullptr; c = c->super_class) {
    for (std::size_t i = 0; i < c->num_methods; ++i) {
      // The search runs from the class upward, so a method a subclass declares again hides the
      // inherited one of the same name.
      if (equal_names(c->methods[i].name, name)) return &c->methods[i];
    }
  }
  return nullptr;
}

bool is_a(const Meta_Class* meta_class, const Meta_Class* ancestor) {
  for (const Meta_Class* c = meta_class; c != nullptr; c = c->super_class) {
    if (c == ancestor) return true;
  }
  return false;
}

const Meta_Class* find_class(const Meta_Repository* repository, const char* name) {
  for (std::size_t i = 0; i < repository->num_classes; ++i) {
    if (equal_names(repository->classes[i]->name, name)) return repository->classes[i];
  }
  return nullptr;
}

}  // namespace cimple
