/*
 * Serializes cabinets byte by byte in little-endian order. The layout is a 36-byte header, 8-byte
 * folder entries, file entries of 16 bytes plus a NUL-terminated name, then data blocks, each
 * behind an 8-byte header. BuildCabinet packs all contents into one folder of stored blocks, with
 * offsets running in file order. BuildZeroCabinet repeats a single MSZIP block of compressed zeros
 * and writes the file entries exactly as given, so they can claim any range. Both patch the total
 * size at byte 8 once everything has been appended.
 */
#include "platform/cabinet/testing/cabinet_writer.h"

#include <zlib.h>

namespace cabinet_testing {

namespace {

// Low byte first, as every cabinet field is little-endian.
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Overwrites four bytes already present at `at`; it is used to patch a field that could only be
// known after appending.
void Set32(std::string& out, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

constexpr size_t kBlock = 32768;

}  // namespace

std::string BuildCabinet(const std::vector<CabinetFile>& files) {
  std::string data;
  for (const CabinetFile& file : files) data += file.content;
  // Rounds up: 100000 bytes give (100000 + 32767) / 32768 = 4 blocks, and empty content gives no
  // blocks at all.
  const size_t blocks = data.empty() ? 0 : (data.size() + kBlock - 1) / kBlock;

  const size_t headerSize = 36, folderSize = 8;
  size_t filesSize = 0;
  // Each entry takes 16 fixed bytes, then the name and its NUL.
  for (const CabinetFile& file : files) filesSize += 16 + file.name.size() + 1;
  // Data begins right after the entries; one file named "a" gives 36 + 8 + 18 = 62.
  const size_t dataStart = headerSize + folderSize + filesSize;

  std::string cab;
  cab += "MSCF";
  Put32(cab, 0);                                  // reserved
  Put32(cab, 0);                                  // cabinet size, set below
  Put32(cab, 0);                                  // reserved
  // File entries follow the header and the single folder entry.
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
    // Contents lie back to back in the folder's data: a 10-byte first file puts the next one at
    // offset 10.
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
    // substr stops at the end of the data, so the last chunk may be short (1696 bytes for 100000).
    std::string chunk = data.substr(b * kBlock, kBlock);
    Put32(cab, 0);  // no checksum
    // The compressed and uncompressed sizes are equal because the data is stored, not compressed.
    Put16(cab, static_cast<std::uint16_t>(chunk.size()));
    Put16(cab, static_cast<std::uint16_t>(chunk.size()));
    cab += chunk;
  }
  // Byte 8 is the size field, after "MSCF" and four reserved bytes.
  Set32(cab, 8, static_cast<std::uint32_t>(cab.size()));
  return cab;
}

std::string BuildZeroCabinet(int folders, int blocks, const std::vector<ClaimedFile>& files) {
  // One MSZIP block: "CK" and a complete raw deflate stream of 32768 zeros.
  std::string zeros(kBlock, '\0');
  // 32768 zeros deflate to far less than 1024 bytes; the resize below keeps only what deflate
  // wrote.
  std::string packed(1024, '\0');
  z_stream z{};
  // Negative window bits produce a raw deflate stream with no zlib header, which is what follows
  // "CK" in an MSZIP block.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  // With Z_FINISH and enough output room, this one call completes the stream.
  deflate(&z, Z_FINISH);
  packed.resize(packed.size() - z.avail_out);
  deflateEnd(&z);
  const std::string block = "CK" + packed;

  const size_t headerSize = 36, folderSize = 8;
  size_t filesSize = 0;
  for (const ClaimedFile& file : files) filesSize += 16 + file.name.size() + 1;
  // Each block takes its 8-byte header plus the same packed bytes, so every folder has the same
  // size.
  const size_t folderData = static_cast<size_t>(blocks) * (8 + block.size());
  // The entry table is as long as BuildCabinet's, but it sits behind `folders` folder entries.
  const size_t dataStart = headerSize + folderSize * static_cast<size_t>(folders) + filesSize;

  std::string cab;
  cab += "MSCF";
  Put32(cab, 0);
  Put32(cab, 0);                                  // cabinet size, set below
  Put32(cab, 0);
  Put32(cab, static_cast<std::uint32_t>(headerSize + folderSize * static_cast<size_t>(folders)));
  Put32(cab, 0);
  cab.push_back(3);
  cab.push_back(1);
  Put16(cab, static_cast<std::uint16_t>(folders));
  Put16(cab, static_cast<std::uint16_t>(files.size()));
  Put16(cab, 0);
  Put16(cab, 0x1234);
  Put16(cab, 0);
  for (int f = 0; f < folders; ++f) {
    // Folder f's blocks begin right after those of folders 0 to f-1.
    Put32(cab, static_cast<std::uint32_t>(dataStart + static_cast<size_t>(f) * folderData));
    Put16(cab, static_cast<std::uint16_t>(blocks));
    Put16(cab, 1);                                // MSZIP
  }
  for (const ClaimedFile& file : files) {
    // Length, offset and folder are written as claimed, with nothing to tie them to the data that
    // is really there.
    Put32(cab, file.length);
    Put32(cab, file.offset);
    Put16(cab, file.folder);
    Put16(cab, 0x5821);
    Put16(cab, 0x6000);
    Put16(cab, 0x20);
    cab += file.name;
    cab.push_back('\0');
  }
  for (int f = 0; f < folders; ++f) {
    for (int b = 0; b < blocks; ++b) {
      Put32(cab, 0);  // no checksum
      // Each block declares its packed size and 32768 bytes of output.
      Put16(cab, static_cast<std::uint16_t>(block.size()));
      Put16(cab, static_cast<std::uint16_t>(kBlock));
      cab += block;
    }
  }
  Set32(cab, 8, static_cast<std::uint32_t>(cab.size()));
  return cab;
}

}  // namespace cabinet_testing
