#pragma once
// Copies between namespaces.

#include <memory>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TCIMCopy {
 public:
  // Copies every qualifier declaration and class of `from` into `to`,
  // superclasses first. With replaceExisting false what `to` already has is
  // kept, so copying twice changes nothing.
  static void CopyClasses(const std::shared_ptr<ICIMNamespace>& from,
                          const std::shared_ptr<ICIMNamespace>& to, bool replaceExisting,
                          const TCIMParams& params = {});
  // Defines `cls` in `to` (its superclass is not copied).
  static std::shared_ptr<ICIMClass> CopyClass(const ICIMClass& cls,
                                              const std::shared_ptr<ICIMNamespace>& to,
                                              const TCIMParams& params = {});
  // Adds a copy of `instance` to `to` (replacing one with the same keys)
  // and returns it. A class `to` lacks is copied first, with the
  // superclasses the instance's namespace knows. References to the
  // instance's own namespace (or to none) are rewritten to name `to`, so
  // associations copied along keep working there.
  static std::shared_ptr<ICIMInstance> CopyInstance(const std::shared_ptr<ICIMInstance>& instance,
                                                    const std::shared_ptr<ICIMNamespace>& to,
                                                    const TCIMParams& params = {});
};

}  // namespace NORXZPK20
