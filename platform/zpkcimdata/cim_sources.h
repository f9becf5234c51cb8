#pragma once
// The CIM data that the core library's namespaces serve for this machine:
// every provider module of the program directory is loaded, and the
// "plugin" and "cmpi" namespaces are built over it as the installer builds
// them (each with its repository, joined in a union as their upcall).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

struct TCIMSource {
  std::string name;  // "plugin" or "cmpi"
  // Copies the source's classes and instances into `target`; the number of
  // instances copied. May throw TZPKException.
  std::function<size_t(const std::shared_ptr<ICIMNamespace>& target)> run;
};

// Loads the modules of `moduleDir` (once per process and module) and gives
// the two sources. A module that cannot be loaded is logged and left out.
std::vector<TCIMSource> CIMNamespaceSources(const std::string& moduleDir);

}  // namespace NORXZPK20
