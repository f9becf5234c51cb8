/*
 * Tests parsing of hand-built tables, damaged tables, loading from a directory, and the cached
 * per-process load. Structure lays out raw bytes in the SMBIOS form, so each expected offset and
 * string can be traced. SampleTable chains a BIOS structure, a system structure, a structure
 * without strings and an end-of-table marker.
 */
#include "platform/zpksmbios/smbios.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/zpkos/zpk_exception.h"
#include "platform/testing/temp_dir.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

// One structure: header, the extra formatted bytes, the strings, "\0\0".
std::string Structure(std::uint8_t type, std::uint16_t handle, const std::string& extra,
                      const std::vector<std::string>& strings) {
  std::string s;
  s += static_cast<char>(type);
  // The length byte counts header plus extra: the BIOS extra of 5 bytes gives 9.
  s += static_cast<char>(4 + extra.size());
  s += static_cast<char>(handle & 0xff);
  s += static_cast<char>(handle >> 8);
  s += extra;
  for (const std::string& text : strings) s += text + '\0';
  // Without strings this adds one NUL, and the next line adds the second.
  if (strings.empty()) s += '\0';
  s += '\0';
  return s;
}

std::string SampleTable() {
  // BIOS: vendor #1, version #2, segment 0xE800, release date #3.
  std::string bios = Structure(SMBIOS::kBiosInformation, 0, std::string("\x01\x02\x00\xE8\x03", 5),
                               {"Vendor Inc.", "B1.20", "01/02/2023"});
  // System: manufacturer #1, product #2, version 0 (none), serial #3.
  std::string system = Structure(SMBIOS::kSystemInformation, 1, std::string("\x01\x02\x00\x03", 4),
                                 {"Maker", "7945AC1", "SN123"});
  // Type 32 of length 11 with an empty string set.
  std::string plain = Structure(32, 2, std::string(7, '\0'), {});
  return bios + system + plain + Structure(127, 3, "", {});
}

TEST(SMBIOSTable, ReadsStructuresStringsAndVersion) {
  // Bytes 7 and 8 of this entry are 3 and 2.
  std::string entry = "_SM3_" + std::string("\x00\x18\x03\x02", 4);
  // Bytes after the type 127 structure are never read.
  TSMBIOSTable table = TSMBIOSTable::Parse(entry, SampleTable() + "trailing junk");
  EXPECT_EQ(table.GetMajorVersion(), 3);
  EXPECT_EQ(table.GetMinorVersion(), 2);
  ASSERT_EQ(table.GetStructures().size(), 4u);  // parsing ends at type 127
  EXPECT_EQ(table.GetString(SMBIOS::kBiosInformation, SMBIOS::kBiosVendor), "Vendor Inc.");
  EXPECT_EQ(table.GetString(SMBIOS::kBiosInformation, SMBIOS::kBiosReleaseDate), "01/02/2023");
  EXPECT_EQ(table.GetString(SMBIOS::kSystemInformation, SMBIOS::kSystemProductName), "7945AC1");
  // Byte 6 of the system structure is 0, which numbers no string.
  EXPECT_EQ(table.GetString(SMBIOS::kSystemInformation, SMBIOS::kSystemVersion), "");  // number 0
  // 0x40 lies past the 8-byte area, so GetByte gives 0.
  EXPECT_EQ(table.GetString(SMBIOS::kSystemInformation, 0x40), "");  // past the area
  EXPECT_EQ(table.GetString(4, 0x04), "");                            // no such structure
  ASSERT_EQ(table.FindByType(32).size(), 1u);
  EXPECT_EQ(table.FindByType(32)[0]->handle, 2);
  EXPECT_TRUE(table.FindByType(32)[0]->strings.empty());

  // Built from a C string, the entry stops at the embedded NUL: "_SM_" has 4 bytes, too short for
  // a version.
  EXPECT_EQ(TSMBIOSTable::Parse("_SM_\x00\x1f\x02\x07", "").GetMinorVersion(), 0);  // short
  // With all 8 bytes, byte 6 is 0x02.
  EXPECT_EQ(TSMBIOSTable::Parse(std::string("_SM_\x00\x1f\x02\x07", 8), "").GetMajorVersion(), 2);
}

TEST(SMBIOSTable, DamagedTablesKeepWhatFits) {
  std::string bios = Structure(0, 0, std::string("\x01\x02\x00\xE8\x03", 5), {"V", "1", "d"});
  std::string next = Structure(1, 1, std::string("\x01\x02\x00\x03", 4), {"M", "P", "S"});
  struct Case {
    const char* what;
    std::string table;
    std::size_t structures;
  } cases[] = {
      {"length below the header", bios + std::string("\x01\x02\x00\x00", 4), 1},
      {"length past the end", bios + std::string("\x01\x40\x00\x00", 4), 1},
      {"strings without their end", bios + next.substr(0, next.size() - 2), 1},
      {"header cut short", bios + "\x01\x08", 1},
      {"empty", "", 0},
  };
  // Cases: length 2 is below the header; 0x40 runs past the data; the cut strings lack a double
  // NUL; two bytes are not a whole header.
  for (const Case& c : cases) {
    TSMBIOSTable table = TSMBIOSTable::Parse("", c.table);
    EXPECT_EQ(table.GetStructures().size(), c.structures) << c.what;
    if (c.structures > 0) {
      // The structure before the damage keeps its strings intact.
      EXPECT_EQ(table.GetString(0, SMBIOS::kBiosVendor), "V") << c.what;
    }
  }
}

TEST(SMBIOSTable, LoadsFromADirectoryAndReportsMissingTables) {
  TempDir tmp("zpksmbios_test");
  const std::string& dir = tmp.path();
  try {
    // The directory is empty, so DMI is missing.
    TSMBIOSTable::Load(dir);
    ADD_FAILURE() << "no DMI file must throw";
  } catch (const TZPKException& e) {
    EXPECT_EQ(e.GetStatus(), TZPKStatusCode::kFileNotFound);
  }
  std::ofstream(dir + "/DMI", std::ios::binary) << SampleTable();
  TSMBIOSTable table = TSMBIOSTable::Load(dir);  // the entry point is optional
  // Without smbios_entry_point the version stays 0.
  EXPECT_EQ(table.GetMajorVersion(), 0);
  EXPECT_EQ(table.GetString(1, SMBIOS::kSystemManufacturer), "Maker");
  fs::remove_all(dir);
}

TEST(SMBIOSLoadOnce, MachineWithOrWithoutTablesGivesOneStableAnswer) {
  TZPKStatusCode first = smBiosLoadOnce();
  EXPECT_EQ(smBiosLoadOnce(), first);
  // A table exists exactly when the load succeeded.
  EXPECT_EQ(smBiosGetTable() != nullptr, first.IsSuccess());
  // Only a machine with no DMI file has a fixed expected status; elsewhere it may be success or a
  // rights failure.
  if (!fs::exists(std::string(kSMBIOSTableDir) + "/DMI")) {
    EXPECT_EQ(first, TZPKStatusCode::kFileNotFound);
  }
}

}  // namespace
}  // namespace NORXZPK20
