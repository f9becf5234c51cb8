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

}  // namespace cabinet_testing
