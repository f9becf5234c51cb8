#pragma once
// The instances associated with any instance through one association class,
// restricted to one result class, gathered in one pass over the association
// instances. Associated(x) gives what x->Associators(callback, association,
// resultClass, "", "") delivers, in the same order, and fails where it fails;
// the namespace must not change while the index is used.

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

 private:
  // One end of an association instance, looked up when first delivered:
  // most ends are only ever the end that is asked about, never the one
  // delivered. Until then only the association and the property are held.
  struct End {
    std::shared_ptr<NORXZPK20::ICIMInstance> association;
    std::string property;  // the reference property of `association`
    bool resolved = false;
    bool dropped = false;  // dangling, or not of the result class
    std::shared_ptr<NORXZPK20::ICIMInstance> instance;
    std::string identity;  // class + "." + keys
    std::exception_ptr failure;
  };
  // One reference of one association instance, with the other ends.
  struct Link {
    const std::string* referencedClass;  // in classNames
    bool sameNamespace;  // the reference names no namespace or this one
    std::vector<std::size_t> ends;  // positions in `ends`
  };
  void Build();
  // Looks the end up the first time; afterwards gives what it found.
  End& Resolved(std::size_t position);
  bool IsA(const std::string& className, const std::string& ancestor);

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  std::string association;
  std::string resultClass;
  std::deque<End> ends;  // grows without moving what it holds
  std::set<std::string> classNames;  // the referenced classes, each held once
  // Links by the key text of the referenced instance, in enumeration order.
  std::unordered_map<std::string, std::vector<Link>> links;
  std::exception_ptr enumerationFailure;  // raised after the links gathered before it
  std::map<std::pair<std::string, std::string>, bool> isA;
};
