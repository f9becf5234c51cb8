#pragma once
// Forward declarations and the shared aliases of the CIM object model.
// Every operation of the model takes a trailing parameter map (empty unless
// an operation documents an entry). Enumerations call a callback once per
// object; the callback returns true to go on, false to stop.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace NORXZPK20 {

class TCIMValue;
class TCIMReference;
class ICIMNamespace;
class ICIMNamespaceProvider;
class ICIMClass;
class ICIMInstance;
class ICIMProperty;
class ICIMPropertyDecl;
class ICIMQualifier;
class ICIMQualifierDecl;

using TCIMParams = std::map<std::string, TCIMValue>;
using TCIMInstanceCallback = std::function<bool(const std::shared_ptr<ICIMInstance>&)>;
using TCIMClassCallback = std::function<bool(const std::shared_ptr<ICIMClass>&)>;
using TCIMQualifierDeclCallback = std::function<bool(const std::shared_ptr<ICIMQualifierDecl>&)>;

// EnumerateInstances flags: 0 gives the instances of the class itself, 1 also
// those of its subclasses (the class's own first, then each subclass in the
// order the subclasses were defined).
constexpr int kCIMEnumShallow = 0;
constexpr int kCIMEnumDeep = 1;

}  // namespace NORXZPK20
