// cmpihost: a small CMPI object manager for the command line. It loads a
// provider library, enumerates the instances of every class its providers
// serve (or of the classes named) and prints them.
//
//   cmpihost [--namespace=NS] LIBRARY [CLASS...]
//
// --help prints the usage. Exit code 0 when every enumeration succeeded (and
// after --help), 1 for a library that cannot be loaded, 2 for a bad command
// line (the usage on stderr), 3 when an enumeration failed.

#include <strings.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cmpi/cmpi_host.h"

namespace {

// Line ends of property values would break the one-line-per-property form.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

bool Wanted(const std::vector<std::string>& classes, const std::string& name) {
  if (classes.empty()) return true;
  for (const std::string& c : classes) {
    if (strcasecmp(c.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

const char kUsage[] = "usage: cmpihost [--namespace=NS] LIBRARY [CLASS...]\n";
constexpr int kBadCommandLine = 2;
constexpr int kEnumerationFailed = 3;

int Run(int argc, char** argv) {
  std::string nameSpace = "root/cimv2";
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg.rfind("--namespace=", 0) == 0) {
      nameSpace = arg.substr(12);
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "cmpihost: unknown option " << arg << "\n" << kUsage;
      return kBadCommandLine;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) {
    std::cerr << kUsage;
    return kBadCommandLine;
  }
  std::shared_ptr<cmpi::TProviderLibrary> library;
  try {
    library = cmpi::TProviderLibrary::LoadPath(positional[0]);
  } catch (const std::exception& e) {
    std::cerr << "cmpihost: " << e.what() << "\n";
    return 1;
  }
  std::vector<std::string> classes(positional.begin() + 1, positional.end());
  int code = 0;
  for (const cmpi::TKitProvider& kit : library->ListKitProviders()) {
    if (!Wanted(classes, kit.className)) continue;
    std::vector<cmpi::THostInstance> instances;
    cmpi::THostStatus status;
    try {
      auto provider = library->OpenProvider(kit.providerName);
      status = provider->EnumerateInstances(nameSpace, kit.className, instances);
    } catch (const std::exception& e) {
      status = {CMPI_RC_ERR_FAILED, e.what()};
    }
    for (const cmpi::THostInstance& instance : instances) {
      std::cout << "instance of " << instance.className << "\n";
      for (const cmpi::THostProperty& p : instance.properties) {
        std::cout << "  " << p.name << " = " << Escaped(p.text) << "\n";
      }
    }
    if (!status.Ok()) {
      std::cerr << "cmpihost: " << kit.className << ": status " << status.rc << " "
                << status.message << "\n";
      code = kEnumerationFailed;
    }
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "cmpihost: " << e.what() << "\n";
    return 1;
  } catch (...) {
    return 1;
  }
}
