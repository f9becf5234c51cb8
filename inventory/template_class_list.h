#pragma once
// Which CIM classes the inventory enumerates, read from the association
// templates: the class that a template's installed version or build id is
// read from, or else the driver classes its per-driver-file entries search.

#include <string>
#include <vector>

#include "base/association_template.h"
#include "platform/zpkcore/logger.h"

// The inventory reads every template file except the fallback and default
// ones: names with ".qlt", without "~", "degraded" or "default".
bool IsInventoryTemplateFileName(const std::string& name);

// The class names that one template names, in the order the inventory adds
// them (possibly with repeats).
std::vector<std::string> TemplateClassNames(const Template& tmpl);

// Appends the classes of `tmpl` that `classes` does not hold yet, logging
// each one at level 4.
void AddTemplateClasses(const Template& tmpl, std::vector<std::string>& classes,
                        NORXZPK20::ILogger& logger);
