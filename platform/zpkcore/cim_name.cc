#include "platform/zpkcore/cim_name.h"

#include <cstdint>
#include <cstring>

namespace NORXZPK20 {

namespace {

inline unsigned char Folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

bool CIMNamesEqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

namespace {

// Eight bytes at once with A-Z turned into a-z: each byte below 0x80 whose
// value lies in 'A'..'Z' gets the bit 0x20.
inline std::uint64_t FoldedWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low = word & ~kHigh;
  const std::uint64_t atLeastA = low + kOnes * (0x80 - 'A');
  const std::uint64_t aboveZ = low + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t upper = atLeastA & ~aboveZ & ~word & kHigh;
  return word | (upper >> 2);
}

inline std::uint64_t Mixed(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

}  // namespace

std::string CIMNameKey(std::string_view name) {
  std::string key;
  AppendCIMNameKey(key, name);
  return key;
}

void AppendCIMNameKey(std::string& out, std::string_view name) {
  const std::size_t at = out.size();
  out += name;
  // Eight bytes at a time (every stored keyed instance folds the names of
  // its keys), the rest one by one.
  char* p = out.data() + at;
  const std::size_t n = name.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    word = FoldedWord(word);
    std::memcpy(p + i, &word, 8);
  }
  for (; i < n; ++i) p[i] = static_cast<char>(Folded(p[i]));
}

std::size_t TCIMNameHash::operator()(std::string_view name) const {
  // Whole words only: the last one overlaps the one before it (equal names
  // still give equal words), and short names take their words in pieces.
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t hash = n;
  std::uint64_t word = 0;
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, 8);
      hash = Mixed(hash, FoldedWord(word));
    }
    if (i == n) return static_cast<std::size_t>(hash);
    std::memcpy(&word, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    word = head | (std::uint64_t{tail} << 32);
  } else if (n > 0) {
    word = static_cast<unsigned char>(p[0]) | (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
           (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
  }
  return static_cast<std::size_t>(Mixed(hash, FoldedWord(word)));
}

bool TCIMNameLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Folded(a[i]), y = Folded(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace NORXZPK20
