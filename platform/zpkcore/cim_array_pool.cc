#include "platform/zpkcore/cim_array_pool.h"

namespace NORXZPK20 {

void TCIMArrayPool::Share(TCIMValue& value) {
  if (!value.NumberArrayKey(kMaxElements, key_)) return;
  auto it = arrays_.find(key_);
  if (it != arrays_.end()) {
    value = it->second;
  } else if (arrays_.size() < kMaxArrays) {
    arrays_.emplace(key_, value);
  }
}

}  // namespace NORXZPK20
