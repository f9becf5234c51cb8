#include "comparison/instance_source.h"

#include <exception>

#include "comparison/template_text.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::ICIMNamespace;

std::string PropertyText(const ICIMInstance& instance, const std::string& property) {
  // Takes the in-place read only for the model's own instance type and a property the class
  // declares; in every other case it goes through GetProperty.
  if (NORXZPK20::TCIMInstance::Own(&instance) != nullptr) {
    std::shared_ptr<NORXZPK20::ICIMClass> decl = instance.GetClassDecl();
    const int index = decl ? decl->FindPropertyIndex(property) : -1;
    // The value GetProperty's property object would give.
    if (index >= 0) return NORXZPK20::ValueInPlace(instance, static_cast<std::size_t>(index))->ToString(10);
  }
  return instance.GetProperty(property)->GetValue().ToString(10);
}

std::optional<std::string> ReadPropertyText(const ICIMInstance& instance, const std::string& property) {
  try {
    std::shared_ptr<NORXZPK20::ICIMClass> decl = instance.GetClassDecl();
    if (decl) {
      const int index = decl->FindPropertyIndex(property);
      // A property the class does not declare is a failure, and is not looked up again by name.
      if (index < 0) return std::nullopt;
      // The model's own instance: its value at the index, without the
      // property object GetProperty makes and a second lookup of the name.
      if (const NORXZPK20::TCIMValue* value = NORXZPK20::ValueInPlace(instance, static_cast<std::size_t>(index))) {
        // A null value counts as unreadable, so callers skip the instance rather than list an
        // empty text.
        if (value->IsNull()) return std::nullopt;
        return value->ToString(10);
      }
    }
    std::shared_ptr<NORXZPK20::ICIMProperty> held = instance.GetProperty(property);
    const NORXZPK20::TCIMValue& value = held->GetValue();
    if (value.IsNull()) return std::nullopt;
    return value.ToString(10);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> PropertyTextReader::Read(const ICIMInstance& instance) {
  std::string text;
  if (!ReadInto(instance, text)) return std::nullopt;
  return text;
}

bool PropertyTextReader::ReadInto(const ICIMInstance& instance, std::string& text) {
  try {
    if (std::shared_ptr<NORXZPK20::ICIMClass> decl = instance.GetClassDecl()) {
      // The index comes from index_ for this class, and a negative index means that the class
      // lacks the property.
      const int index = index_.in(decl);
      if (index < 0) return false;
      if (const NORXZPK20::TCIMValue* value = NORXZPK20::ValueInPlace(instance, static_cast<std::size_t>(index))) {
        if (value->IsNull()) return false;
        // A text value is its own text: copied into the room there is.
        const int type = value->GetType();
        if (!value->IsArray() && (type == NORXZPK20::kCIMString || type == NORXZPK20::kCIMChar16 ||
                                  type == NORXZPK20::kCIMDateTime)) {
          text.assign(value->GetString());
        } else {
          // Arrays and values that are not text are formatted with ToString, the same way
          // ReadPropertyText formats them.
          text = value->ToString(10);
        }
        return true;
      }
    }
    // Instances whose value is not stored in place fall back to the lookup by name.
    std::optional<std::string> read = ReadPropertyText(instance, index_.name());
    if (!read) return false;
    text = std::move(*read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

InstanceList AssociatorsOf(const std::shared_ptr<ICIMInstance>& instance,
                           const std::string& association, const std::string& resultClass) {
  InstanceList found;
  instance->Associators(
      [&](const std::shared_ptr<ICIMInstance>& other) {
        found.push_back(other);
        // Returning true each time lets the walk go on, so that every associated instance is
        // collected.
        return true;
      },
      association, resultClass, "", "");
  return found;
}

InstanceList EnumerateClassInstances(ICIMNamespace* nameSpace, const std::string& className) {
  InstanceList list;
  // A null namespace gives an empty list and no lookup.
  if (nameSpace == nullptr) return list;
  try {
    nameSpace->GetClass(className)->EnumerateInstances(
        [&](const std::shared_ptr<ICIMInstance>& instance) {
          list.push_back(instance);
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  } catch (const std::exception&) {
    // Keep what was gathered before the failure.
  }
  return list;
}

std::vector<SearchCandidate> BuildPropertyCandidates(const InstanceList& instances,
                                                     const std::string& property) {
  std::vector<SearchCandidate> result;
  result.reserve(instances.size());
  for (const auto& instance : instances) {
    // An instance whose property cannot be read is skipped.
    if (std::optional<std::string> text = ReadPropertyText(*instance, property)) {
      // The alternative stays empty; only the associated candidates use it.
      result.push_back({instance, LowerCased(*text), std::string()});
    }
  }
  return result;
}

SearchCandidate MakeAssociatedCandidate(std::shared_ptr<ICIMInstance> instance,
                                        const AssociatedSearch& search) {
  SearchCandidate candidate{std::move(instance), std::string(), std::string()};
  if (search.properties.size() == 1) {
    // With one property the value is kept whole, whatever the cut. An unreadable value leaves the
    // text empty, but the candidate is still returned.
    if (std::optional<std::string> text = ReadPropertyText(*candidate.instance, search.properties[0])) {
      candidate.text = LowerCased(*text);
    }
    return candidate;
  }
  for (const std::string& property : search.properties) {
    // An unreadable property adds nothing.
    if (std::optional<std::string> value = ReadPropertyText(*candidate.instance, property)) {
      // Example: with cut 2, the values "P3-port" and "Slot1" give the text "p3sl".
      candidate.text += LowerCased(value->substr(0, search.cut));
      // Each readable property overwrites the alternative, so it ends as the last readable value,
      // whole.
      candidate.alternative = LowerCased(std::move(*value));
    }
  }
  return candidate;
}

const InstanceList& DirectInstanceSource::Instances(const std::string& className) {
  // Each call enumerates again and replaces the member, so a reference returned earlier now shows
  // the new list.
  instances = EnumerateClassInstances(ns.get(), className);
  return instances;
}

const std::vector<SearchCandidate>& DirectInstanceSource::PropertyCandidates(
    const std::string& className, const std::string& property) {
  candidates = BuildPropertyCandidates(EnumerateClassInstances(ns.get(), className), property);
  return candidates;
}

const std::vector<SearchCandidate>& DirectInstanceSource::AssociatedCandidates(
    const AssociatedSearch& search) {
  candidates = BuildAssociatedCandidates(
      EnumerateClassInstances(ns.get(), search.className), search,
      [&](const std::shared_ptr<ICIMInstance>& source) {
        // Each source instance's associators through the association, limited to the target class,
        // become its candidates.
        return AssociatorsOf(source, search.association, search.target);
      });
  return candidates;
}
