#pragma once
// Test helper: builds uncompressed cabinets (one folder, stored data) with
// chosen file names and attributes, as bytes or as a file.

#include <cstdint>
#include <string>
#include <vector>

namespace cabinet_testing {

struct CabinetFile {
  std::string name;      // as stored, e.g. "\\dir\\file.txt"
  std::string content;
  std::uint16_t attributes = 0x20;  // 0x40: executable
};

// The whole cabinet, starting with its "MSCF" header.
std::string BuildCabinet(const std::vector<CabinetFile>& files);

// A file entry that claims any stretch of its folder's data.
struct ClaimedFile {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t folder = 0;
};

// A cabinet of `folders` MSZIP-compressed folders, each `blocks` blocks of
// 32768 zero bytes (a few dozen bytes each once compressed), with the given
// file entries: the stuff of cabinet bombs.
std::string BuildZeroCabinet(int folders, int blocks, const std::vector<ClaimedFile>& files);

}  // namespace cabinet_testing
