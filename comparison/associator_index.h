#pragma once
// The instances associated with any instance through one association class,
// restricted to one result class, gathered in one pass over the association
// instances. Associated(x) gives what x->Associators(callback, association,
// resultClass, "", "") delivers, in the same order, and fails where it fails;
// the namespace must not change while the index is used.

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comparison/instance_source.h"
#include "platform/zpkcore/cim_reference.h"

class AssociatorIndex {
 public:
  // `association` must not be empty.
  AssociatorIndex(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace, std::string association,
                  std::string resultClass);

  // Throws what the associator query would throw.
  InstanceList Associated(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  // The same for an instance whose key text (GetReference().GetKeyText()) is known.
  InstanceList Associated(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance, const std::string& keyText);
  // The key texts at the other ends of every association instance with an
  // end of this key text (GetKeyText of a reference): Associated can deliver
  // an instance of that key only to an instance of one of them.
  std::vector<const std::string*> PartnerKeys(const std::string& keyText) const;

 private:
  // One end of an association instance, looked up when first delivered:
  // most ends are only ever the end that is asked about, never the one
  // delivered. Until then only the association and the property are held.
  struct End {
    std::shared_ptr<NORXZPK20::ICIMInstance> association;
    const std::string* property;  // the reference property of `association`, in propertyNames
    bool resolved = false;
    bool dropped = false;  // dangling, or not of the result class
    std::shared_ptr<NORXZPK20::ICIMInstance> instance{};
    std::exception_ptr failure{};
  };
  // One reference of one association instance. The instance's ends are
  // ends[first, first + count); those other than ends[first + self] are
  // what the link delivers.
  struct Link {
    const std::string* referencedClass;  // in classNames
    std::uint32_t first;
    std::uint16_t count;
    std::uint16_t self;
    std::uint32_t next;  // the next link of the same key in `allLinks`, kNone after the last
    const std::string* key;  // the key text of the reference, in `links`
    bool sameNamespace;  // the reference names no namespace or this one
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  void Build();
  // Looks the end up the first time; afterwards gives what it found.
  End& Resolved(std::size_t position);
  bool IsA(const std::string& className, const std::string& ancestor);
  // Whether an instance found by a reference to the class can be of the
  // result class: the class is one of its ancestors or subclasses.
  bool MayBeResult(const std::string& referencedClass);
  // The name of a reference property, held once.
  const std::string* PropertyName(const NORXZPK20::ICIMPropertyDecl& decl);

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  std::string association;
  std::string resultClass;
  std::deque<End> ends;  // grows without moving what it holds
  std::set<std::string> classNames;     // the referenced classes, each held once
  std::set<std::string> propertyNames;  // the reference properties, each held once
  std::vector<std::pair<const NORXZPK20::ICIMPropertyDecl*, const std::string*>> knownDecls;
  // All links in enumeration order, and by the key text of the referenced
  // instance the first and the last of its links.
  std::vector<Link> allLinks;
  std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> links;
  std::exception_ptr enumerationFailure;  // raised after the links gathered before it
  std::map<std::pair<std::string, std::string>, bool> isA;
  // The in-memory namespace finds a reference's instance among its class
  // and subclasses and fails only with "not found": an end whose class
  // cannot hold the result class is dropped without looking it up.
  bool dropsUnrelatedEnds = false;
  std::map<std::string, bool> mayBeResult;
};
