#pragma once
// Schema questions asked of a namespace.

#include <memory>
#include <string>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TCIMSchemaHelper {
 public:
  // The machine type-model of the machine the namespace describes: the
  // "MachineType" text of the first ORXSG_ComputerSystem instance followed
  // by its "Model" text (blanks trimmed; a null Model adds nothing), so
  // "7979" and "AC1" give "7979AC1". Status 15 without such a class or
  // instance, 6 when MachineType is null.
  static std::string GetMTM(const std::shared_ptr<ICIMNamespace>& nameSpace,
                            const TCIMParams& params = {});
  // True when `className` is `ancestor` or derives from it in `nameSpace`.
  static bool IsA(ICIMNamespace& nameSpace, const std::string& className,
                  const std::string& ancestor);
};

}  // namespace NORXZPK20
