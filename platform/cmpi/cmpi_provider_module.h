#pragma once
// CMPI provider libraries as instance sources of the core library's "cmpi"
// namespace provider. The libraries to use are named in the provider list,
// a file kProviderListFile of the program directory; the installation
// decides what it holds:
//
//   # library (a file of this directory)   providers (none named: all)
//   libelxprov.so
//   libother.so   Other_Provider
//
// Each provider of a kit module (one that exports its registration list)
// becomes one module: it declares its class, with the superclasses, from the
// kit's meta data, and serves the class's instances from the provider's CMPI
// instance interface, made through this process's broker.

#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_provider_module.h"

namespace cmpi {

inline constexpr const char* kProviderListFile = "cmpi_providers.conf";

// The modules of the providers that the list in `dir` names, the libraries
// loaded from `dir` (TOSSpecific::LoadNSPLibrary). A missing list gives
// none; a line whose library cannot be loaded, or that names a provider the
// library lacks, is logged and skipped.
std::vector<std::shared_ptr<NORXZPK20::ICIMProviderModule>> LoadProviderList(
    const std::string& dir);

// Registers the "cmpi" namespace provider with the core library's provider
// manager (parameters "repository", required, and "upcall"): it serves the
// modules added with AddProviderModule("cmpi", ...) and, from its first
// namespace on, those of the provider list of the program directory. Code
// that creates "cmpi" namespaces calls it first; later calls change nothing.
void RegisterNamespaceProvider();

}  // namespace cmpi
