#pragma once
// Where the instance queries of the template language get the instances of
// the inventory from. DirectInstanceSource asks the namespace on every call;
// CachedInstanceSource (cached_instance_source.h) answers the same questions
// from what it gathered once, for a container that does not change.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_property_index.h"
#include "platform/zpkcore/cim_namespace.h"

using InstanceList = std::vector<std::shared_ptr<NORXZPK20::ICIMInstance>>;

// One instance a search compares, with the lower-cased texts it is compared
// by: `text` first, `alternative` when `text` brought nothing.
struct SearchCandidate {
  std::shared_ptr<NORXZPK20::ICIMInstance> instance;
  std::string text;
  std::string alternative;
};

// A search over the instances associated with the instances of a class.
struct AssociatedSearch {
  std::string className;    // the instances a search starts from
  std::string association;  // the association class that links them
  std::string target;       // the class of the associated instances
  std::vector<std::string> properties;  // what the associated instances are compared by
  std::size_t cut = 0;  // with several properties, each value is cut to this length
};

// The property's value as text (decimal numbers). Throws TZPKException when
// the instance lacks the property or its value is null.
std::string PropertyText(const NORXZPK20::ICIMInstance& instance, const std::string& property);
// The same, but nothing when the instance lacks the property, its value is
// null or cannot be read: absent optional properties are common, and
// looking for them first costs far less than an exception.
std::optional<std::string> ReadPropertyText(const NORXZPK20::ICIMInstance& instance, const std::string& property);

// ReadPropertyText of one property for many instances: the property's
// index is looked up once for each class in turn. The classes must not
// gain declarations while the reader is used.
class PropertyTextReader {
 public:
  explicit PropertyTextReader(std::string property) : index_(std::move(property)) {}
  const std::string& property() const { return index_.name(); }
  std::optional<std::string> Read(const NORXZPK20::ICIMInstance& instance);
  // The same text into `text`, whose room is reused; false (and `text`
  // unspecified) when Read gives nothing.
  bool ReadInto(const NORXZPK20::ICIMInstance& instance, std::string& text);

 private:
  NORXZPK20::TCIMPropertyIndex index_;
};

class IInstanceSource {
 public:
  virtual ~IInstanceSource() = default;
  // The instances of the class and its subclasses in enumeration order: those
  // gathered before a failure, none when the class cannot be looked up.
  virtual const InstanceList& Instances(const std::string& className) = 0;
  // For each instance of the class whose property can be read, in order:
  // the instance and its lower-cased property text.
  virtual const std::vector<SearchCandidate>& PropertyCandidates(const std::string& className,
                                                                 const std::string& property) = 0;
  // For each instance of search.className in order, each instance associated
  // with it through search.association whose class is search.target, in the
  // order of the associator query: with several properties, `text` is the
  // concatenation of each readable property's value cut to search.cut and
  // `alternative` the full value of the last one read; with one property,
  // `text` is its value ("" when unreadable) and `alternative` "". An
  // instance whose associator query fails contributes nothing.
  virtual const std::vector<SearchCandidate>& AssociatedCandidates(const AssociatedSearch& search) = 0;
  // For an exact search over `candidates` (a list this source returned): the
  // ascending positions of at least every candidate whose text or
  // alternative equals a needle, or nullopt when every candidate must be tried.
  virtual std::optional<std::vector<std::size_t>> ExactCandidates(
      const std::vector<SearchCandidate>& candidates, const std::vector<std::string>& needles) {
    (void)candidates;
    (void)needles;
    return std::nullopt;
  }
  // For an exact search (no needle empty): in their order among
  // AssociatedCandidates(search), at least every candidate whose text or
  // alternative equals a needle, found without making the whole list; or
  // nullopt when the whole list must be made.
  virtual std::optional<std::vector<SearchCandidate>> ExactAssociatedCandidates(
      const AssociatedSearch& search, const std::vector<std::string>& needles) {
    (void)search;
    (void)needles;
    return std::nullopt;
  }
};

// Asks the namespace every time.
class DirectInstanceSource : public IInstanceSource {
 public:
  explicit DirectInstanceSource(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace)
      : ns(std::move(nameSpace)) {}
  const InstanceList& Instances(const std::string& className) override;
  const std::vector<SearchCandidate>& PropertyCandidates(const std::string& className,
                                                         const std::string& property) override;
  const std::vector<SearchCandidate>& AssociatedCandidates(const AssociatedSearch& search) override;

 private:
  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  InstanceList instances;
  std::vector<SearchCandidate> candidates;
};

// The building blocks both sources share.
// What instance->Associators(association, resultClass, "", "") delivers; throws as it does.
InstanceList AssociatorsOf(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                           const std::string& association, const std::string& resultClass);
InstanceList EnumerateClassInstances(NORXZPK20::ICIMNamespace* nameSpace,
                                     const std::string& className);
std::vector<SearchCandidate> BuildPropertyCandidates(const InstanceList& instances,
                                                     const std::string& property);
// `associated` gives the instances associated with one instance, or throws.
template <typename Associated>
std::vector<SearchCandidate> BuildAssociatedCandidates(const InstanceList& sources,
                                                       const AssociatedSearch& search,
                                                       Associated&& associated);
SearchCandidate MakeAssociatedCandidate(std::shared_ptr<NORXZPK20::ICIMInstance> instance,
                                        const AssociatedSearch& search);

template <typename Associated>
std::vector<SearchCandidate> BuildAssociatedCandidates(const InstanceList& sources,
                                                       const AssociatedSearch& search,
                                                       Associated&& associated) {
  std::vector<SearchCandidate> result;
  for (const auto& source : sources) {
    InstanceList found;
    try {
      found = associated(source);
    } catch (const std::exception&) {
      continue;  // a failing associator query skips this instance
    }
    for (auto& instance : found) result.push_back(MakeAssociatedCandidate(std::move(instance), search));
  }
  return result;
}
