#include "platform/cabinet/testing/cabinet_writer.h"

namespace cabinet_testing {

namespace {

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void Set32(std::string& out, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

constexpr size_t kBlock = 32768;

}  // namespace

std::string BuildCabinet(const std::vector<CabinetFile>& files) {
  std::string data;
  for (const CabinetFile& file : files) data += file.content;
  const size_t blocks = data.empty() ? 0 : (data.size() + kBlock - 1) / kBlock;

  const size_t headerSize = 36, folderSize = 8;
  size_t filesSize = 0;
  for (const CabinetFile& file : files) filesSize += 16 + file.name.size() + 1;
  const size_t dataStart = headerSize + folderSize + filesSize;

  std::string cab;
  cab += "MSCF";
  Put32(cab, 0);                                  // reserved
  Put32(cab, 0);                                  // cabinet size, set below
  Put32(cab, 0);                                  // reserved
  Put32(cab, static_cast<std::uint32_t>(headerSize + folderSize));  // first file entry
  Put32(cab, 0);                                  // reserved
  cab.push_back(3);                               // minor version
  cab.push_back(1);                               // major version
  Put16(cab, 1);                                  // folders
  Put16(cab, static_cast<std::uint16_t>(files.size()));
  Put16(cab, 0);                                  // flags
  Put16(cab, 0x1234);                             // set id
  Put16(cab, 0);                                  // index in set

  Put32(cab, static_cast<std::uint32_t>(dataStart));  // folder: first data block
  Put16(cab, static_cast<std::uint16_t>(blocks));
  Put16(cab, 0);                                      // stored, no compression

  std::uint32_t offset = 0;
  for (const CabinetFile& file : files) {
    Put32(cab, static_cast<std::uint32_t>(file.content.size()));
    Put32(cab, offset);
    Put16(cab, 0);          // folder 0
    Put16(cab, 0x5821);     // date
    Put16(cab, 0x6000);     // time
    Put16(cab, file.attributes);
    cab += file.name;
    cab.push_back('\0');
    offset += static_cast<std::uint32_t>(file.content.size());
  }
  for (size_t b = 0; b < blocks; ++b) {
    std::string chunk = data.substr(b * kBlock, kBlock);
    Put32(cab, 0);  // no checksum
    Put16(cab, static_cast<std::uint16_t>(chunk.size()));
    Put16(cab, static_cast<std::uint16_t>(chunk.size()));
    cab += chunk;
  }
  Set32(cab, 8, static_cast<std::uint32_t>(cab.size()));
  return cab;
}

}  // namespace cabinet_testing
