#pragma once
// Driver-file entries of driver updates and how their driver names match.
//
// An entry is a driver name, "-#" and a version ("drv2300-#9.1.7"). A device
// prefix is dropped: when the entry contains "Tape:" its first 5 characters,
// else when it contains "Changer:" its first 8. A "{a,b}" list then stands
// for one entry per alternative, each followed by the text after "}" (the
// text before "{" is dropped). In a driver name "[xyz]" is one position
// standing for any of x, y, z, and a position "?" stands for any character.

#include <string>
#include <vector>

// The texts one entry stands for, in order.
std::vector<std::string> expandDriverFileEntry(const std::string& entry);
// The text before the first "-#" (the whole entry without one).
std::string getDriverName(const std::string& entry);
// Whether two positions (one character, or the characters of a bracket)
// match: either is "?", or some character of the shorter occurs in the
// longer (with equal lengths, of b in a). An empty position matches only "?".
bool matchPatternPosition(const std::string& a, const std::string& b);
// Whether two driver names match position by position and end together. A
// "[" without a closing "]" is an ordinary character.
bool matchNamePattern(const std::string& a, const std::string& b);
// True when either list is empty or some driver names of the two match.
bool driverFilesOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b);
// True when the name holds no pattern position, so that it matches exactly
// the names equal to it.
bool isPlainDriverName(const std::string& name);
