#include "platform/zpkcore/cim_array_pool.h"

#include <iterator>
#include <string_view>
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

bool TCIMArrayPool::TextArrayHash(int type, const std::vector<TCIMValue>& elements, std::size_t& hash) {
  const int elementType = TCIMTypes::ElementType(type);
  if (!TCIMTypes::IsArray(type) || !TCIMTypes::IsTextual(elementType) || elements.size() > kMaxElements) return false;
  std::size_t bytes = 0;
  hash = static_cast<std::size_t>(type) * 0x9E3779B97F4A7C15ull;
  for (const TCIMValue& e : elements) {
    if (e.GetType() != elementType) return false;
    std::size_t h = 0x51ED27;  // a null element
    if (!e.IsNull()) {
      const std::string& text = e.GetString();
      bytes += text.size();
      if (bytes > kMaxTextBytes) return false;
      h = std::hash<std::string_view>()(text);
    }
    hash = (hash ^ h) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  }
  return true;
}

TCIMValue TCIMArrayPool::Array(int type, std::vector<TCIMValue>& elements) {
  if (TCIMValue::NumberArrayKey(type, elements, kMaxElements, key_)) {
    auto it = arrays_.find(key_);
    TCIMValue value = it != arrays_.end() ? it->second : TCIMValue::NumberArray(type, elements);
    if (it == arrays_.end() && arrays_.size() < kMaxArrays) arrays_.emplace(key_, value);
    elements.clear();
    return value;
  }
  // Other arrays hold their elements in a vector of the exact size. A text
  // array is shared from its second sight on: of one seen once only the
  // hash of its elements is kept, so that an array of its own costs no more.
  std::size_t hash = 0;
  const bool text = TextArrayHash(type, elements, hash);
  if (text) {
    for (auto [it, end] = texts_.equal_range(hash); it != end; ++it) {
      if (it->second.GetType() == type && it->second.GetArray() == elements) {
        elements.clear();
        return it->second;
      }
    }
  }
  std::vector<TCIMValue> exact;
  exact.reserve(elements.size());
  std::move(elements.begin(), elements.end(), std::back_inserter(exact));
  elements.clear();
  if (text) {
    if (seenTexts_.count(hash) != 0 && texts_.size() < kMaxArrays) {
      return texts_.emplace(hash, TCIMValue::SharedArray(type, std::move(exact)))->second;
    }
    if (seenTexts_.size() < kMaxArrays) seenTexts_.insert(hash);
  }
  TCIMValue value(type, std::move(exact));
  Share(value);
  return value;
}

}  // namespace NORXZPK20
