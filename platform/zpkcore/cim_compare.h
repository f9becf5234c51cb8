#pragma once
// Whether two namespaces hold the same schema and data.

#include <string>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TCIMCompare {
 public:
  // True when both hold the same qualifier declarations, classes (with
  // their qualifiers and property declarations, in any order) and
  // instances (of each class in the same order, with equal values).
  // Otherwise false, and `difference` (when given) names the first difference.
  static bool Equal(ICIMNamespace& a, ICIMNamespace& b, std::string* difference = nullptr);
};

}  // namespace NORXZPK20
