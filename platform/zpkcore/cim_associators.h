#pragma once
// Association traversal on top of the namespace interface, so that it works
// alike for every kind of namespace: the association instances of the
// instance's namespace are searched for references to the instance, and the
// other ends are looked up in the same namespace.

#include <memory>
#include <string>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TCIMAssociators {
 public:
  // See ICIMInstance::Associators.
  static bool Associators(const std::shared_ptr<ICIMInstance>& instance,
                          const TCIMInstanceCallback& callback, const std::string& assocClass,
                          const std::string& resultClass, const std::string& role,
                          const std::string& resultRole, const TCIMParams& params);
  // True when `reference` names `instance`: a namespace that is empty or the
  // instance's (the host is not compared: providers name their own machine),
  // the instance's class or one of its superclasses, equal keys.
  static bool RefersTo(const TCIMReference& reference, const ICIMInstance& instance,
                       ICIMNamespace& nameSpace);
};

}  // namespace NORXZPK20
