/*
 * Maps OS and architecture ids to display names. Each lookup scans a constant table of id and name
 * pairs, and an id missing from the table gets the fallback text the caller passes in.
 */
#include "platform/tables/platform_names.h"

#include <array>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct NameRecord {
  std::uint16_t id;
  // A view of a string literal, so the tables can be constexpr without owning their text.
  std::string_view name;
};

// The size 25 must equal the number of entries. The order does not matter, since lookups scan the
// whole table.
constexpr std::array<NameRecord, 25> kOSNames{{
    {kOSUndetermined, "Unable to Determine"sv},
    {kOSVMware, "VMware"sv},
    {kOSVurdos, "VURDOS"sv},
    {kOSWindowsNT, "Windows NT"sv},
    {kOSWindows2000, "Windows 2000"sv},
    {kOSWindows2003, "Windows 2003"sv},
    {kOSWindowsPE, "Windows PE"sv},
    {kOSWindowsXP, "Windows XP"sv},
    {kOSWinDC2000, "Win DC 2000"sv},
    {kOSWinDC2003, "Win DC 2003"sv},
    {kOSWinVista, "Win Vista"sv},
    {kOSWinServer2008, "Win Server 2008"sv},
    {kOSWindows7, "Windows 7"sv},
    {kOSRHEL3, "RHEL 3"sv},
    {kOSRHEL4, "RHEL 4"sv},
    {kOSRHEL5, "RHEL 5"sv},
    {kOSSLES8, "SLES 8"sv},
    {kOSSLES9, "SLES 9"sv},
    {kOSSLES10, "SLES 10"sv},
    {kOSSLES11, "SLES 11"sv},
    {kOSVMwareESX2, "VMware ESX 2"sv},
    {kOSVMwareESX3, "VMware ESX 3"sv},
    {kOSVMwareESX35, "VMware ESX 3.5"sv},
    {kOSVMwareESX40, "VMware ESX 4.0"sv},
    {kOSAll, "ALL"sv},
}};

constexpr std::array<NameRecord, 3> kArchNames{{
    {kArchNone, "No Architecture"sv},
    {kArch32, "32 bit"sv},
    {kArch64, "64 bit"sv},
}};

// Returns a copy of the first name whose id matches. For example, 303 gives "VMware ESX 3.5", and
// 998 (next to 999, which is kOSAll) gives the unknown text.
template <size_t N>
std::string nameOf(const std::array<NameRecord, N>& table, std::uint16_t id,
                   std::string_view unknown) {
  for (const NameRecord& record : table) {
    if (record.id == id) return std::string(record.name);
  }
  return std::string(unknown);
}

}  // namespace

std::string getOSTypeName(std::uint16_t osId) { return nameOf(kOSNames, osId, "Unknown OS"sv); }

std::string getArchTypeName(std::uint16_t archId) {
  return nameOf(kArchNames, archId, "Unknown Arch"sv);
}
