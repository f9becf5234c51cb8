/*
 * Stateless string helpers for the inventory step: one turns the machine facts into an export file
 * name, the other looks a machine type up in a fixed table.
 */
#include "inventory/inventory_export.h"

#include <algorithm>
#include <array>
#include <cctype>

std::string CleanInventoryFileName(const std::string& machineType, std::uint16_t osId,
                                   std::uint16_t architecture) {
  std::string type = machineType;
  for (char& c : type) {
    // The cast to unsigned char keeps isalnum defined for bytes with the high bit set.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  return "qlpki-" + type + "-" + std::to_string(osId) + "-" + std::to_string(architecture) +
         ".xml.gz";
}

bool IsUnsupportedMultiNodeType(const std::string& machineType) {
  static const std::array<const char*, 8> kTypes = {"0463", "0465", "0452", "0469",
                                                    "0420", "0418", "0419", "0421"};
  return std::find(kTypes.begin(), kTypes.end(), machineType) != kTypes.end();
}
