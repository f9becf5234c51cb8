#include "comparison/instance_source.h"

#include <exception>

#include "comparison/template_text.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::ICIMNamespace;

std::string PropertyText(const ICIMInstance& instance, const std::string& property) {
  return instance.GetProperty(property)->GetValue().ToString(10);
}

InstanceList AssociatorsOf(const std::shared_ptr<ICIMInstance>& instance,
                           const std::string& association, const std::string& resultClass) {
  InstanceList found;
  instance->Associators(
      [&](const std::shared_ptr<ICIMInstance>& other) {
        found.push_back(other);
        return true;
      },
      association, resultClass, "", "");
  return found;
}

InstanceList EnumerateClassInstances(ICIMNamespace* nameSpace, const std::string& className) {
  InstanceList list;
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
    try {
      result.push_back({instance, LowerCased(PropertyText(*instance, property)), std::string()});
    } catch (const std::exception&) {
      // An instance whose property cannot be read is skipped.
    }
  }
  return result;
}

SearchCandidate MakeAssociatedCandidate(std::shared_ptr<ICIMInstance> instance,
                                        const AssociatedSearch& search) {
  SearchCandidate candidate{std::move(instance), std::string(), std::string()};
  if (search.properties.size() == 1) {
    try {
      candidate.text = LowerCased(PropertyText(*candidate.instance, search.properties[0]));
    } catch (const std::exception&) {
    }
    return candidate;
  }
  for (const std::string& property : search.properties) {
    try {
      std::string value = PropertyText(*candidate.instance, property);
      candidate.text += LowerCased(value.substr(0, search.cut));
      candidate.alternative = LowerCased(std::move(value));
    } catch (const std::exception&) {
      // An unreadable property adds nothing.
    }
  }
  return candidate;
}

const InstanceList& DirectInstanceSource::Instances(const std::string& className) {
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
        return AssociatorsOf(source, search.association, search.target);
      });
  return candidates;
}
