#pragma once
// Driver-file entries of driver updates and how their driver names match.
//
// An entry is a driver name, "-#" and a version ("drv2300-#9.1.7"). A device
// prefix is dropped: when the entry contains "Tape:" its first 5 characters,
// else when it contains "Changer:" its first 8. A "{a,b}" list then stands
// for one entry per alternative, each followed by the text after "}" (the
// text before "{" is dropped). In a driver name "[xyz]" is one position
// standing for any of x, y, z, and a position "?" stands for any character.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Calls `piece(head, tail)` for each text the entry stands for, in order:
// the text is `head` followed by `tail`, both views into `entry`; `tail` is
// empty for an entry without a list, whose one text is `head` alone.
void forEachDriverFileExpansion(std::string_view entry,
                                const std::function<void(std::string_view head, std::string_view tail)>& piece);
// The texts one entry stands for, in order.
std::vector<std::string> expandDriverFileEntry(std::string_view entry);
// The text before the first "-#" (the whole entry without one).
std::string_view getDriverName(std::string_view entry);
// Whether two positions (one character, or the characters of a bracket)
// match: either is "?", or some character of the shorter occurs in the
// longer (with equal lengths, of b in a). An empty position matches only "?".
bool matchPatternPosition(std::string_view a, std::string_view b);
// Whether two driver names match position by position and end together. A
// "[" without a closing "]" is an ordinary character.
bool matchNamePattern(std::string_view a, std::string_view b);
// True when either list of entries is empty or some driver names of the two match.
bool driverFilesOverlap(std::span<const std::string_view> a, std::span<const std::string_view> b);
// True when the name holds no pattern position, so that it matches exactly
// the names equal to it.
bool isPlainDriverName(std::string_view name);
