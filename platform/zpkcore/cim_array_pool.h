#pragma once
// Equal arrays of numbers or booleans made to share one block, and with it
// one element view (TCIMValue::GetArray): a document repeats the same short
// lists (operating systems, architectures, classifications) in every
// instance. Arrays of texts that the pool makes (Array) share their elements
// alike (machine types). Sharing changes no value: the arrays are never
// changed in place.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

class TCIMArrayPool {
 public:
  // Longer arrays are rarely repeated; past the count the pool stops growing.
  static constexpr std::size_t kMaxElements = 64;
  static constexpr std::size_t kMaxArrays = 4096;
  // Nor are long texts: the pool keeps a copy of each array it shares.
  static constexpr std::size_t kMaxTextBytes = 1024;

  // Makes `value` share the block of an equal array given before; other
  // values are left as they are.
  void Share(TCIMValue& value);
  // The array value of array type `type` from `elements`, as
  // TCIMValue(type, elements) and Share make it, but looked up before it is
  // made: a repeated number array costs no allocation. `elements` is left
  // empty with its room, for the next array.
  TCIMValue Array(int type, std::vector<TCIMValue>& elements);

 private:
  // For an array of text array type `type` of at most kMaxElements
  // elements of the element type, kMaxTextBytes of text in all: the hash of
  // its type and elements into `hash`, true; false for any other.
  static bool TextArrayHash(int type, const std::vector<TCIMValue>& elements, std::size_t& hash);

  std::unordered_map<std::string, TCIMValue> arrays_;  // by type, null marks and element bits
  std::unordered_multimap<std::size_t, TCIMValue> texts_;  // text arrays shared, by TextArrayHash
  std::unordered_set<std::size_t> seenTexts_;              // TextArrayHash of the text arrays seen
  std::string key_;
};

}  // namespace NORXZPK20
