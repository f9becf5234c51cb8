#pragma once
// The menus and display objects controllers hand to the console thread. The
// console may still be showing or filling one when its controller has moved
// on, and an answered menu comes back to its controller later, so each one
// stays alive until this store is destroyed, which the owner does only after
// the console thread has stopped.

#include <memory>
#include <mutex>
#include <vector>

#include "framework/display_data.h"
#include "framework/menu.h"

class PostedObjects {
 public:
  // Takes the object over; the pointer stays valid until the store goes.
  Menu* keep(std::unique_ptr<Menu> menu);
  Data* keep(std::unique_ptr<Data> data);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Menu>> menus_;
  std::vector<std::unique_ptr<Data>> data_;
};
