#pragma once
// The machine's SMBIOS tables, as Linux exposes them under
// /sys/firmware/dmi/tables/ (the entry point "smbios_entry_point" and the
// structure table "DMI"). The tables are read once per process; a machine
// without them, or without the right to read them, simply has no table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/zpkos/zpk_status.h"

namespace NORXZPK20 {

// One structure of the table: its header, the formatted area (header
// included, since SMBIOS counts field offsets from the header) and its
// strings.
struct TSMBIOSStructure {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  std::vector<std::uint8_t> formatted;
  std::vector<std::string> strings;

  // The byte at `offset` of the formatted area, 0 when the area is shorter.
  std::uint8_t GetByte(std::size_t offset) const;
  // The string that the byte at `offset` numbers (1-based); "" for 0, for a
  // number past the string set, or an offset past the area.
  std::string GetString(std::size_t offset) const;
};

class TSMBIOSTable {
 public:
  // Parses a structure table. `entryPoint` may be empty (no version then).
  // Parsing stops at the end-of-table structure (type 127) or at the first
  // structure that does not fit into the data; what was read stays.
  static TSMBIOSTable Parse(const std::string& entryPoint, const std::string& table);
  // Reads "smbios_entry_point" and "DMI" of `dir`. Throws TZPKException: 26
  // when "DMI" is missing, 27 when it cannot be read for lack of rights.
  static TSMBIOSTable Load(const std::string& dir);

  int GetMajorVersion() const { return major_; }  // 0 when unknown
  int GetMinorVersion() const { return minor_; }
  const std::vector<TSMBIOSStructure>& GetStructures() const { return structures_; }
  // The structures of one type, in table order.
  std::vector<const TSMBIOSStructure*> FindByType(std::uint8_t type) const;
  // A string of the first structure of `type`, "" when there is none.
  std::string GetString(std::uint8_t type, std::size_t offset) const;

 private:
  int major_ = 0;
  int minor_ = 0;
  std::vector<TSMBIOSStructure> structures_;
};

// Structure types and string offsets the programs read.
namespace SMBIOS {
constexpr std::uint8_t kBiosInformation = 0;
constexpr std::uint8_t kSystemInformation = 1;
constexpr std::size_t kBiosVendor = 0x04, kBiosVersion = 0x05, kBiosReleaseDate = 0x08;
constexpr std::size_t kSystemManufacturer = 0x04, kSystemProductName = 0x05,
                      kSystemVersion = 0x06, kSystemSerialNumber = 0x07;
}  // namespace SMBIOS

// The default location of the tables.
extern const char* const kSMBIOSTableDir;

// Reads the machine's tables from kSMBIOSTableDir the first time it is
// called; later calls return the first result. Success, or the status of
// the failure (no tables: 26, no rights: 27). Never throws.
TZPKStatusCode smBiosLoadOnce();

// The machine's table (read by smBiosLoadOnce on first use), or null when
// the machine has none that could be read.
std::shared_ptr<const TSMBIOSTable> smBiosGetTable();

}  // namespace NORXZPK20
