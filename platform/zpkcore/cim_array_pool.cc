#include "platform/zpkcore/cim_array_pool.h"

#include <iterator>
#include <utility>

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

TCIMValue TCIMArrayPool::Array(int type, std::vector<TCIMValue>& elements) {
  if (TCIMValue::NumberArrayKey(type, elements, kMaxElements, key_)) {
    auto it = arrays_.find(key_);
    TCIMValue value = it != arrays_.end() ? it->second : TCIMValue::NumberArray(type, elements);
    if (it == arrays_.end() && arrays_.size() < kMaxArrays) arrays_.emplace(key_, value);
    elements.clear();
    return value;
  }
  // Other arrays hold their elements in a vector of the exact size.
  std::vector<TCIMValue> exact;
  const bool text = TCIMValue::TextArrayKey(type, elements, kMaxElements, kMaxTextBytes, key_);
  // A text array is shared from its second sight on: one seen once is only
  // remembered (as a null), so that an array of its own costs no more.
  auto seen = text ? arrays_.find(key_) : arrays_.end();
  if (seen != arrays_.end() && !seen->second.IsNull()) {
    elements.clear();
    return seen->second;
  }
  exact.reserve(elements.size());
  std::move(elements.begin(), elements.end(), std::back_inserter(exact));
  elements.clear();
  if (seen != arrays_.end()) {
    seen->second = TCIMValue::SharedArray(type, std::move(exact));
    return seen->second;
  }
  if (text && arrays_.size() < kMaxArrays) arrays_.emplace(key_, TCIMValue());
  TCIMValue value(type, std::move(exact));
  Share(value);
  return value;
}

}  // namespace NORXZPK20
