#pragma once
// Platform services of the service client: a store of secrets by handle
// name, so the configuration names a handle instead of holding a password.
// The secrets live in this process only; nothing is written to disk.

#include <optional>
#include <string>

namespace zltl {

class PlatformExtensionIfc {
 public:
  virtual ~PlatformExtensionIfc() = default;
  // The process-wide extension.
  static PlatformExtensionIfc& getPlatformExtension();

  virtual void storeSecret(const std::string& secret, const std::string& handle) = 0;
  virtual std::optional<std::string> getSecret(const std::string& handle) const = 0;
};

}  // namespace zltl
