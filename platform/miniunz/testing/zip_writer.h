#pragma once
// Test helper: writes zip archives with any entry names and attributes
// (hostile ones included), over minizip.

#include <zip.h>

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

}  // namespace miniunz::testing
