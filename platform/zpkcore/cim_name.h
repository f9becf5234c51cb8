#pragma once
// CIM names (of classes, properties, qualifiers, methods and key bindings)
// are compared without regard to the case of ASCII letters; the spelling
// stays as it was declared first. Bytes outside ASCII compare exactly.

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace NORXZPK20 {

// Names are nearly always spelt alike: the exact comparison comes first.
bool CIMNamesEqualFolded(std::string_view a, std::string_view b);
inline bool CIMNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (std::memcmp(a.data(), b.data(), a.size()) == 0 || CIMNamesEqualFolded(a, b));
}
// The folded form of a name: equal names give equal keys.
std::string CIMNameKey(std::string_view name);
void AppendCIMNameKey(std::string& out, std::string_view name);

struct TCIMNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const;
};

struct TCIMNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CIMNamesEqual(a, b); }
};

// An order in which names that differ only in case are one name.
struct TCIMNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

template <typename T>
using TCIMNameMap = std::unordered_map<std::string, T, TCIMNameHash, TCIMNameEqual>;
using TCIMNameSet = std::unordered_set<std::string, TCIMNameHash, TCIMNameEqual>;
template <typename T>
using TCIMNameOrderedMap = std::map<std::string, T, TCIMNameLess>;

}  // namespace NORXZPK20
