#pragma once
// QLXite_UPDATEID.dat: the update id of the installer's own package per OS.
// Lines "name:OS id:value" (split at the first and the last ":"); a line
// that begins with "#" is a comment.

#include <cstdint>
#include <string>
#include <vector>

// The update id for `osId` from the file's lines. Reading stops at the first
// line of that OS id; OS id 100 lines give the Windows default. For SLES 10
// and 11 (206, 207) the value is cut before its first ","; for Windows PE
// (104) it is the part after the first "," on 64-bit (architecture 2), else
// the part before it; every other Windows id (101 to 199) takes the Windows
// default. Without a line of its own, any other OS keeps `previous`.
std::string selectUpdateId(const std::vector<std::string>& lines, std::uint16_t osId,
                           std::uint16_t architecture, const std::string& previous);
