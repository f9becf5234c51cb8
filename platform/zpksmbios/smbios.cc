/*
 * Parses the SMBIOS structure table into structures with their string sets and reads the version
 * from the entry point. Load reads both files from a directory, and smBiosLoadOnce keeps one load
 * per process. Parse walks the table one structure at a time: the header's length byte bounds the
 * formatted area, a double NUL ends the string set, and the next structure starts right after it.
 * A structure that does not fit stops the walk and keeps what came before. The process-wide result
 * is filled under std::call_once.
 */
#include "platform/zpksmbios/smbios.h"

#include <mutex>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

const char* const kSMBIOSTableDir = "/sys/firmware/dmi/tables";

namespace {

constexpr std::uint8_t kEndOfTable = 127;
constexpr std::size_t kHeaderSize = 4;

// Little-endian: bytes 0x34 0x12 give 0x1234. Parse calls it only after four header bytes are
// known to exist.
std::uint16_t Word(const std::string& data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    static_cast<unsigned char>(data[at + 1]) << 8);
}

// Version from a 32-bit ("_SM_") or 64-bit ("_SM3_") entry point.
void ReadVersion(const std::string& entry, int& major, int& minor) {
  // The 64-bit entry point keeps major and minor at bytes 7 and 8, the 32-bit one at 6 and 7. An
  // entry that is too short or unrecognised leaves both at the caller's 0.
  if (entry.compare(0, 5, "_SM3_") == 0 && entry.size() >= 9) {
    major = static_cast<unsigned char>(entry[7]);
    minor = static_cast<unsigned char>(entry[8]);
  } else if (entry.compare(0, 4, "_SM_") == 0 && entry.size() >= 8) {
    major = static_cast<unsigned char>(entry[6]);
    minor = static_cast<unsigned char>(entry[7]);
  }
}

}  // namespace

std::uint8_t TSMBIOSStructure::GetByte(std::size_t offset) const {
  return offset < formatted.size() ? formatted[offset] : 0;
}

std::string TSMBIOSStructure::GetString(std::size_t offset) const {
  std::uint8_t number = GetByte(offset);
  // String numbers are 1-based, and 0 means no string.
  if (number == 0 || number > strings.size()) return std::string();
  return strings[number - 1];
}

TSMBIOSTable TSMBIOSTable::Parse(const std::string& entryPoint, const std::string& table) {
  TSMBIOSTable result;
  ReadVersion(entryPoint, result.major_, result.minor_);
  std::size_t at = 0;
  // A whole four-byte header must remain before its length byte is read.
  while (at + kHeaderSize <= table.size()) {
    std::size_t length = static_cast<unsigned char>(table[at + 1]);
    // The declared length must cover at least the header and stay inside the data.
    if (length < kHeaderSize || at + length > table.size()) break;
    TSMBIOSStructure s;
    s.type = static_cast<unsigned char>(table[at]);
    s.handle = Word(table, at + 2);
    s.formatted.assign(table.begin() + static_cast<std::ptrdiff_t>(at),
                       table.begin() + static_cast<std::ptrdiff_t>(at + length));
    // The string set follows the formatted area and ends with two NULs; a
    // structure without strings carries just the two NULs.
    std::size_t end = table.find(std::string(2, '\0'), at + length);
    // With no double NUL left, this structure is dropped and parsing ends.
    if (end == std::string::npos) break;
    for (std::size_t pos = at + length; pos < end;) {
      std::size_t nul = table.find('\0', pos);
      // The last string ends at the double NUL itself.
      if (nul == std::string::npos || nul > end) nul = end;
      s.strings.push_back(table.substr(pos, nul - pos));
      pos = nul + 1;
    }
    bool last = s.type == kEndOfTable;
    result.structures_.push_back(std::move(s));
    if (last) break;
    // Skips both NULs; a structure without strings moves on by exactly two bytes.
    at = end + 2;
  }
  return result;
}

TSMBIOSTable TSMBIOSTable::Load(const std::string& dir) {
  std::string sep = TOSSpecific::kFileSeparator;
  // Errors reading DMI are not caught, so they leave Load.
  std::string table = TOSSpecific::CaptureFileLoader(dir + sep + "DMI", false);
  std::string entry;
  try {
    // Only a TZPKException is swallowed; an unread entry point stays empty, and the version stays
    // 0.
    entry = TOSSpecific::CaptureFileLoader(dir + sep + "smbios_entry_point", false);
  } catch (const TZPKException&) {
    // The version is only informative; the structures stand on their own.
  }
  return Parse(entry, table);
}

std::vector<const TSMBIOSStructure*> TSMBIOSTable::FindByType(std::uint8_t type) const {
  std::vector<const TSMBIOSStructure*> found;
  for (const TSMBIOSStructure& s : structures_) {
    if (s.type == type) found.push_back(&s);
  }
  return found;
}

std::string TSMBIOSTable::GetString(std::uint8_t type, std::size_t offset) const {
  for (const TSMBIOSStructure& s : structures_) {
    // Only the first structure of the type counts, even when its string is empty.
    if (s.type == type) return s.GetString(offset);
  }
  return std::string();
}

namespace {

// status and table are written only inside the call_once lambda and are read afterwards.
struct LoadedTable {
  std::once_flag once;
  TZPKStatusCode status;
  std::shared_ptr<const TSMBIOSTable> table;
};

LoadedTable& Loaded() {
  static LoadedTable loaded;
  return loaded;
}

}  // namespace

TZPKStatusCode smBiosLoadOnce() {
  LoadedTable& loaded = Loaded();
  // Concurrent first callers wait here until one load finishes. Every failure is caught and
  // becomes a status, so the lambda does not throw.
  std::call_once(loaded.once, [&loaded] {
    try {
      loaded.table = std::make_shared<const TSMBIOSTable>(TSMBIOSTable::Load(kSMBIOSTableDir));
      loaded.status = TZPKStatusCode::kSuccess;
    } catch (const TZPKException& e) {
      loaded.status = e.GetStatus();
    } catch (const std::exception&) {
      loaded.status = TZPKStatusCode::kFailed;
    }
  });
  return loaded.status;
}

std::shared_ptr<const TSMBIOSTable> smBiosGetTable() {
  smBiosLoadOnce();
  // Null when the load failed.
  return Loaded().table;
}

}  // namespace NORXZPK20
