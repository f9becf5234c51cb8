#include "inventory/system_info.h"

#include <mutex>

SystemInfo* SystemInfo::Create(std::shared_ptr<NORXZPK20::ICIMNamespace> container,
                               std::shared_ptr<NORXZPK20::ICIMNamespace> provider) {
  // Held here so that every pointer handed out stays valid until exit.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<SystemInfo>> records;
  auto record = std::make_unique<SystemInfo>();
  record->container = std::move(container);
  record->provider = std::move(provider);
  std::lock_guard<std::mutex> lock(mutex);
  records.push_back(std::move(record));
  return records.back().get();
}
