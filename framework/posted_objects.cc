/*
 * Each `keep` appends under the lock and returns the address of the object the vector now owns.
 */
#include "framework/posted_objects.h"

Menu* PostedObjects::keep(std::unique_ptr<Menu> menu) {
  std::lock_guard<std::mutex> lock(mutex_);
  menus_.push_back(std::move(menu));
  return menus_.back().get();
}

Data* PostedObjects::keep(std::unique_ptr<Data> data) {
  std::lock_guard<std::mutex> lock(mutex_);
  data_.push_back(std::move(data));
  return data_.back().get();
}
