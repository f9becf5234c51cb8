#include "platform/zlt_client/zlt_platform_extension.h"

#include <map>
#include <mutex>

namespace zltl {
namespace {

class MemorySecretStore : public PlatformExtensionIfc {
 public:
  void storeSecret(const std::string& secret, const std::string& handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_[handle] = secret;
  }
  std::optional<std::string> getSecret(const std::string& handle) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = secrets_.find(handle);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace

PlatformExtensionIfc& PlatformExtensionIfc::getPlatformExtension() {
  static MemorySecretStore store;
  return store;
}

}  // namespace zltl
