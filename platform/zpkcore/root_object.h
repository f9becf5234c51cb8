#pragma once
// Entry points to the process-wide objects of the core library.

#include "platform/zpkcore/logger.h"

namespace NORXZPK20 {

class TNamespaceProviderManager;  // cim_namespace_provider.h

class TRootObject {
 public:
  // The one core logger; never null, lives until the process ends.
  static ILogger* GetCoreLogger();
  // The namespace providers "inmem", "union", "plugin" and those registered
  // since ("cmpi"); never null, lives until the process ends.
  static TNamespaceProviderManager* GetNamespaceProviderManager();
};

}  // namespace NORXZPK20
