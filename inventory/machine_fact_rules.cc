/*
 * Maps the CIM operating-system type and build text to an OS id, and the type and
 * hardware-platform text to an architecture code. OperatingSystemIdFor checks the numeric type
 * against fixed groups first and reads the build text only when no group matches. ArchitectureFor
 * joins a list of 64-bit types with a search for "64" in the platform text. Neither function keeps
 * state, so they can be called in any order.
 */
#include "inventory/machine_fact_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Linear search over at most seven entries; only membership counts, not the position in the list.
bool OneOf(std::uint16_t value, std::initializer_list<std::uint16_t> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Linux distributions are told apart by their build text; SUSE is tested first.
std::uint16_t LinuxIdFor(const std::string& buildId) {
  if (Has(buildId, "SUSE")) {
    // Each release number needs a blank on both sides, so "Server 11" at the end of the text or
    // "Server 12" matches nothing here, and the Red Hat tests run next.
    if (Has(buildId, " 8 ")) return 204;
    if (Has(buildId, " 9 ")) return 205;
    if (Has(buildId, " 10 ")) return 206;
    if (Has(buildId, " 11 ")) return 207;
  }
  if (Has(buildId, "Red Hat")) {
    if (Has(buildId, "release 3")) return 201;
    if (Has(buildId, "release 4")) return 202;
    if (Has(buildId, "release 5")) return 203;
  }
  return 0;
}

}  // namespace

std::uint16_t OperatingSystemIdFor(std::uint16_t osType, const std::string& buildId,
                                   bool windows61Workstation) {
  if (OneOf(osType, {70, 73, 72, 69})) return 103;
  if (OneOf(osType, {67, 71})) return 105;
  if (osType == 58) return 102;
  if (OneOf(osType, {74, 75})) return 108;
  if (OneOf(osType, {76, 77})) return 109;
  if (OneOf(osType, {79, 80})) return 104;
  // Types 82 and 83 are the only ones whose id depends on the caller's flag: 110 when it is set,
  // otherwise 109, the same id that 76 and 77 get.
  if (OneOf(osType, {82, 83})) return windows61Workstation ? 110 : 109;
  if (osType == 78) return 302;
  if (osType == 81) return 304;
  return LinuxIdFor(buildId);
}

std::uint16_t ArchitectureFor(std::uint16_t osType, const std::string& hardwarePlatform) {
  // For example, type 36 with "x86_64" gives 2 through the text alone, and type 69 with "" gives
  // 1.
  return OneOf(osType, {70, 73, 71, 75, 77, 80, 82}) || Has(hardwarePlatform, "64") ? 2 : 1;
}
