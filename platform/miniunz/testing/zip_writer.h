#pragma once
// Test helper: writes zip archives with any entry names and attributes
// (hostile ones included), over minizip.

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace miniunz::testing {

struct ZipEntry {
  std::string name;
  std::string content;
  unsigned unixMode = 0;  // with S_IFMT bits; 0: no Unix attributes
  bool stored = false;    // true: no compression (the bytes stand in the archive as given)
};

inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("cannot create " + path);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(e.unixMode) << 16;
    uLong madeBy = e.unixMode ? (3u << 8) | 20u : 20u;
    int method = e.stored ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) !=
            ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      zipClose(zip, nullptr);
      throw std::runtime_error("cannot write " + e.name + " into " + path);
    }
  }
  zipClose(zip, nullptr);
}

// One central-directory entry of a hand-built archive: its sizes and CRC are
// written as given (they may lie), and it points at the local header at
// `localHeader` (an index into the archive's local headers), so several
// entries may share one header and its bytes.
struct RawZipEntry {
  std::string name;
  size_t localHeader = 0;
  std::uint32_t uncompressedSize = 0;
};

// A local header with its bytes: `data` stands as it is (method 8: raw
// deflate, 0: stored); the CRC and the uncompressed size are written as given.
struct RawZipData {
  std::string name;
  std::string data;
  std::uint16_t method = 8;
  std::uint32_t crc = 0;
  std::uint32_t uncompressedSize = 0;
};

// Builds an archive byte by byte, for bombs minizip's writer would not make.
// Each central entry takes method, CRC and compressed size from its local
// header, and its name length must equal that header's.
inline std::string buildRawZip(const std::vector<RawZipData>& locals,
                               const std::vector<RawZipEntry>& central) {
  std::string out;
  auto u16 = [&out](std::uint32_t v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  std::vector<std::uint32_t> offsets;
  for (const RawZipData& l : locals) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    u32(0x04034b50); u16(20); u16(0); u16(l.method); u16(0); u16(0x21);
    u32(l.crc); u32(static_cast<std::uint32_t>(l.data.size())); u32(l.uncompressedSize);
    u16(static_cast<std::uint32_t>(l.name.size())); u16(0);
    out += l.name;
    out += l.data;
  }
  const std::uint32_t directory = static_cast<std::uint32_t>(out.size());
  for (const RawZipEntry& c : central) {
    const RawZipData& l = locals.at(c.localHeader);
    u32(0x02014b50); u16(20); u16(20); u16(0); u16(l.method); u16(0); u16(0x21);
    u32(l.crc); u32(static_cast<std::uint32_t>(l.data.size())); u32(c.uncompressedSize);
    u16(static_cast<std::uint32_t>(c.name.size())); u16(0); u16(0); u16(0); u16(0); u32(0);
    u32(offsets[c.localHeader]);
    out += c.name;
  }
  const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directory;
  u32(0x06054b50); u16(0); u16(0);
  u16(static_cast<std::uint32_t>(central.size())); u16(static_cast<std::uint32_t>(central.size()));
  u32(directorySize); u32(directory); u16(0);
  return out;
}

}  // namespace miniunz::testing
