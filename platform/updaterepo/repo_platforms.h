#pragma once
// Platform names of the update service ("RHEL 5", "RHEL 5 x64", "Windows
// 2003", "NONE", "ALL", ...), by OS id (OSTypeEnum values) and architecture
// (1 32-bit, 2 64-bit), as both acquisition libraries name platforms in
// their events and orders.

#include <optional>
#include <string>
#include <utility>

namespace updaterepo {

// 0 "NONE"; 1 and 301-303 "VMware"; 101, 102, 105, 106 "Windows 2000";
// 999 "ALL" (whatever the architecture); 103/107/108, 104, 109, 201-203 and
// 205-207 by family, with " x64" for architecture 2; "" for any other id,
// or another architecture of those.
std::string platformName(int osId, int arch);

// The OS id and architecture a name stands for ("RHEL 5 x64" gives 203, 2;
// the names without an architecture give 0); none for an unknown name.
std::optional<std::pair<int, int>> platformOfName(const std::string& name);

}  // namespace updaterepo
