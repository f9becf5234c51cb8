#pragma once
// Entry points to the process-wide objects of the core library.

#include "platform/zpkcore/logger.h"

namespace NORXZPK20 {

class TRootObject {
 public:
  // The one core logger; never null, lives until the process ends.
  static ILogger* GetCoreLogger();
};

}  // namespace NORXZPK20
