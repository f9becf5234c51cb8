#pragma once
// The namespaces that the steps of one run hand over to each other, and the
// updates the comparison selected. Records are created by the inventory and
// stay valid until the process ends; a new one replaces the old in the
// configuration, which keeps only a pointer.

#include <memory>
#include <vector>

#include "platform/zpkcore/cim_namespace.h"

class Association;

struct SystemInfo {
  // The run's working store: the inventory, later also the update pack.
  std::shared_ptr<NORXZPK20::ICIMNamespace> container;
  // The namespace of the plug-in providers.
  std::shared_ptr<NORXZPK20::ICIMNamespace> provider;
  // Appended by the comparison step, read by the update step.
  std::vector<Association*> selected;

  // A new record that lives until the process ends.
  static SystemInfo* Create(std::shared_ptr<NORXZPK20::ICIMNamespace> container,
                            std::shared_ptr<NORXZPK20::ICIMNamespace> provider);
};
