/*
 * Maps an OS id and architecture to a platform name and back. Fixed ids map straight to a name
 * whatever the architecture. The other ids go through kFamilies and get " x64" for architecture 2.
 */
#include "platform/updaterepo/repo_platforms.h"

#include <array>

namespace updaterepo {
namespace {

// The families named with an architecture: a representative OS id each.
constexpr std::array<std::pair<int, const char*>, 9> kFamilies{{
    {103, "Windows 2003"}, {104, "Windows PE"}, {109, "Windows 2008"},
    {201, "RHEL 3"},       {202, "RHEL 4"},     {203, "RHEL 5"},
    {205, "SLES 9"},       {206, "SLES 10"},    {207, "SLES 11"},
}};

const char* familyOf(int osId) {
  // 107 and 108 take 103's family name. platformOfName returns 103 for that name, so the fold is
  // one-way.
  if (osId == 107 || osId == 108) osId = 103;
  for (const auto& [id, name] : kFamilies)
    if (id == osId) return name;
  return nullptr;
}

}  // namespace

std::string platformName(int osId, int arch) {
  switch (osId) {
    case 0: return "NONE";
    case 1: case 301: case 302: case 303: return "VMware";
    case 101: case 102: case 105: case 106: return "Windows 2000";
    case 999: return "ALL";
    default: break;
  }
  const char* family = familyOf(osId);
  // platformName(203, 2) gives the family name plus " x64". Architecture 0 or 3 with a family id
  // gives "", as does an unlisted id.
  if (family == nullptr || (arch != 1 && arch != 2)) return "";
  return arch == 2 ? std::string(family) + " x64" : std::string(family);
}

std::optional<std::pair<int, int>> platformOfName(const std::string& name) {
  if (name == "NONE") return std::make_pair(0, 0);
  if (name == "VMware") return std::make_pair(1, 0);
  // Several ids share this name and the reverse picks 102; likewise 1 for the name returned for
  // 301–303.
  if (name == "Windows 2000") return std::make_pair(102, 0);
  if (name == "ALL") return std::make_pair(999, 0);
  for (const auto& [id, family] : kFamilies) {
    if (name == family) return std::make_pair(id, 1);
    if (name == std::string(family) + " x64") return std::make_pair(id, 2);
  }
  return std::nullopt;
}

}  // namespace updaterepo
