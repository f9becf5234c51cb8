/*
 * Tests extractZip and the miniunz program. Archives are made with writeZip or byte by byte with
 * buildRawZip, extracted into TempDir directories, and checked on disk. Within a scope, the OS
 * environment is replaced by a read-counting wrapper or a fault injector, to see how the archive
 * is read and to fail each file operation in turn. Each failing case checks that the target holds
 * nothing new afterwards, and the bomb cases also bound the time taken.
 */
#include "platform/miniunz/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "platform/miniunz/testing/zip_writer.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/os_specific.h"

namespace miniunz {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;
using testing::writeZip;
using testing::RawZipData;
using testing::RawZipEntry;
using testing::buildRawZip;

// Raw deflate (no zlib header, as zip stores it) of `count` zero bytes, fed
// in pieces so a large count costs no memory.
std::string deflatedZeros(size_t count) {
  z_stream z{};
  // Level 9, negative window bits for raw deflate as zip stores it, memory level 9.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // One 1 MiB block of zeros is fed again for every piece.
  std::string in(1 << 20, '\0'), out;
  std::vector<char> buffer(1 << 16);
  size_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    size_t piece = std::min(left, in.size());
    left -= piece;
    // Z_FINISH goes only with the last piece; a count of 0 still makes one finishing call with no
    // input.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(piece);
    // Drains output until deflate leaves room in the buffer, which means it has nothing more to
    // give for this piece; the outer loop ends once the finishing piece is drained.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

// CRC-32 of `count` zero bytes, computed in 1 MiB pieces; it matches what deflatedZeros(count)
// inflates to.
std::uint32_t zerosCrc(size_t count) {
  std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (size_t left = count; left > 0;) {
    size_t piece = std::min(left, zeros.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(piece));
    left -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

// Counts every file and directory below `dir`, recursively, and gives 0 when `dir` does not exist.
// A count above the expected one shows a leftover temporary file or directory.
size_t countEntries(const std::string& dir) {
  if (!fs::exists(dir)) return 0;
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(ZipExtract, UnpacksFilesAndFoldersWithTheirContentAndMode) {
  TempDir dir;
  writeZip(dir.path() + "/p.zip", {{"readme.txt", "read me\n"},
                                   {"bin/", "", 040755},
                                   {"bin/setup.sh", "#!/bin/sh\n", 0100755},
                                   {"data/deep/x.dat", std::string(200000, 'x')}});
  // Neither out nor out/new exists yet; makeTarget creates both.
  ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out/new");
  ASSERT_EQ(r.status, ExtractStatus::kOk) << r.message;
  // The three regular files count, the "bin/" directory does not. Six entries remain on disk:
  // readme.txt, bin, bin/setup.sh, data, data/deep and data/deep/x.dat. x.dat's 200000 bytes take
  // several 64 KiB reads.
  EXPECT_EQ(r.files, 3u);
  EXPECT_EQ(ReadFile(dir.path() + "/out/new/readme.txt"), "read me\n");
  EXPECT_EQ(ReadFile(dir.path() + "/out/new/data/deep/x.dat").size(), 200000u);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/out/new/bin/setup.sh").c_str(), &st), 0);
  // The stored 0100755 keeps its permission bits 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // No temporary file is left beside the results.
  EXPECT_EQ(countEntries(dir.path() + "/out/new"), 6u);
}

// Counts the reads of files whose path holds `pathPart`.
class TReadCountingEnv : public NORXZPK20::TOSEnvWrapper {
 public:
  // Forwards everything to the Posix environment and counts the reads of matching files.
  explicit TReadCountingEnv(std::string pathPart)
      : TOSEnvWrapper(NORXZPK20::TOSEnv::Posix()), pathPart_(std::move(pathPart)) {}
  int OpenForRead(const std::string& path, std::unique_ptr<NORXZPK20::TReadableFile>& file) override {
    int error = target()->OpenForRead(path, file);
    // Only successful opens of matching paths are wrapped, and every wrapped handle adds to the
    // same `reads` counter.
    if (error == 0 && path.find(pathPart_) != std::string::npos) file = std::make_unique<Counted>(std::move(file), reads);
    return error;
  }
  int reads = 0;

 private:
  class Counted : public NORXZPK20::TReadableFile {
   public:
    Counted(std::unique_ptr<NORXZPK20::TReadableFile> file, int& reads) : file_(std::move(file)), reads_(reads) {}
    // Counts calls, not bytes.
    int Read(char* buffer, std::size_t size, std::size_t& done) override {
      ++reads_;
      return file_->Read(buffer, size, done);
    }
    int Seek(std::uint64_t offset) override { return file_->Seek(offset); }
    int Stat(NORXZPK20::TFileInfo& info) override { return file_->Stat(info); }

   private:
    std::unique_ptr<NORXZPK20::TReadableFile> file_;
    int& reads_;
  };
  std::string pathPart_;
};

// minizip reads each header field on its own; the archive is still read in
// large pieces, not a call per field, and every byte read right, also of
// entries larger than one piece and of entries read again after seeking back.
TEST(ZipExtract, ReadsTheArchiveInLargePiecesNotFieldByField) {
  TempDir dir;
  std::vector<ZipEntry> entries;
  std::string big;
  // Distinct numbers, so a byte read from the wrong offset changes the content.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + ",";
  // Stored, so its 300000-odd bytes are read straight from the archive across many pieces.
  entries.push_back({"big.bin", big, 0, true});
  for (int i = 0; i < 200; ++i) entries.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i), std::to_string(i)});
  writeZip(dir.path() + "/p.zip", entries);
  TReadCountingEnv counting("p.zip");
  ExtractResult r;
  {
    NORXZPK20::TScopedOSEnv installed(&counting);
    r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
  }
  ASSERT_EQ(r.status, ExtractStatus::kOk) << r.message;
  EXPECT_EQ(r.files, 201u);
  EXPECT_EQ(ReadFile(dir.path() + "/out/big.bin"), big);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(ReadFile(dir.path() + "/out/d" + std::to_string(i % 7) + "/f" + std::to_string(i)), std::to_string(i));
  }
  // 201 entries, each file read in all three passes, must still take fewer than 200 reads of the
  // archive.
  EXPECT_LT(counting.reads, 200) << "reads of the archive";
}

// A central header whose extra field claims to run far past the end of the
// file has minizip read on at the end for each sub-field it may hold (and
// take the entry as it is): that is answered without asking the file.
TEST(ZipExtract, AHeaderRunningPastTheEndIsNotReadOnFieldByField) {
  TempDir dir;
  writeZip(dir.path() + "/p.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
  std::string archive = ReadFile(dir.path() + "/p.zip");
  // Offset of the last central-directory header, the one for b.txt.
  const size_t last = archive.rfind(std::string("PK\x01\x02", 4));
  ASSERT_NE(last, std::string::npos);
  // Bytes 30 and 31 of a central header hold the little-endian extra-field length.
  archive[last + 30] = '\xff';  // extra field length: 65535
  archive[last + 31] = '\xff';
  dir.Write("p.zip", archive);
  TReadCountingEnv counting("p.zip");
  ExtractResult r;
  {
    NORXZPK20::TScopedOSEnv installed(&counting);
    r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
  }
  ASSERT_EQ(r.status, ExtractStatus::kOk) << r.message;
  EXPECT_EQ(ReadFile(dir.path() + "/out/b.txt"), "b");
  // Despite the claimed extra field, fewer than 50 reads of the archive.
  EXPECT_LT(counting.reads, 50) << "reads of the archive";
}

// Each unsafe entry is listed with a word that its refusal message must contain; 010644 has a file
// type that is neither regular, directory nor link.
TEST(ZipExtract, RefusesTheWholeArchiveForOneUnsafeEntry) {
  struct Case {
    ZipEntry bad;
    const char* why;
  } cases[] = {
      {{"../escape.txt", "x"}, "\"..\""},
      {{"a/../../escape.txt", "x"}, "\"..\""},
      {{"/tmp/absolute.txt", "x"}, "absolute"},
      {{"a\\..\\escape.txt", "x"}, "backslash"},
      {{"C:escape.txt", "x"}, "drive"},
      {{"link", "/etc/passwd", 0120777}, "symbolic link"},
      {{"fifo", "", 010644}, "not a regular file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The unsafe entry comes last: the safe ones before it must not be written either.
    writeZip(dir.path() + "/p.zip", {{"good.txt", "fine"}, c.bad});
    ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
    EXPECT_EQ(r.status, ExtractStatus::kRefused) << c.bad.name;
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    // The refusal comes before makeTarget, so the target is not even created.
    EXPECT_FALSE(fs::exists(dir.path() + "/out")) << c.bad.name;
    EXPECT_FALSE(fs::exists(dir.path() + "/escape.txt"));
  }
}

TEST(ZipExtract, ACorruptEntryWritesNothing) {
  TempDir dir;
  const std::string zip = dir.path() + "/p.zip";
  // The second entry is stored so its bytes appear literally in the archive, and changing one of
  // them breaks its CRC.
  writeZip(zip, {{"first.txt", "first file"}, {"second.txt", "the second file's bytes", 0, true}});
  std::string bytes = ReadFile(zip);
  size_t at = bytes.find("the second file's bytes");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'T';
  NORXZPK20::TOSSpecific::WriteFileAtomic(zip, bytes);
  ExtractResult r = extractZip(zip, dir.path() + "/out");
  // Caught in the CRC pass, before any directory is made.
  EXPECT_EQ(r.status, ExtractStatus::kBadArchive);
  EXPECT_NE(r.message.find("CRC"), std::string::npos) << r.message;
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(ZipExtract, RefusesBombsQuicklyAndWritesNothing) {
  // 64 MiB of zeros deflate to a small stream, giving a high ratio of declared to compressed size.
  const size_t kZeros = 64u << 20;
  const RawZipData zeros{"z0", deflatedZeros(kZeros), 8, zerosCrc(kZeros), kZeros};
  const std::uint32_t kHuge = 0xF0000000u;  // close to 4 GiB, declared honestly or not
  struct Case {
    const char* what;
    std::vector<RawZipData> locals;
    std::vector<RawZipEntry> central;
    ExtractStatus status;
    const char* why;
  } cases[] = {
      {"over the total cap", {{"h0", deflatedZeros(1), 8, 0, kHuge}, {"h1", deflatedZeros(1), 8, 0, kHuge}},
       {{"h0", 0, kHuge}, {"h1", 1, kHuge}}, ExtractStatus::kRefused, "more than the limit"},
      {"over the ratio", {zeros}, {{"z0", 0, kZeros + 1}}, ExtractStatus::kRefused, "times its size"},
      {"entries sharing bytes", {zeros}, {{"z0", 0, 1000}, {"z1", 0, 1000}, {"z2", 0, 1000}},
       ExtractStatus::kRefused, "overlap"},
      {"inflating past its declared size", {zeros}, {{"z0", 0, 1000}}, ExtractStatus::kBadArchive,
       "CRC"},  // the reader stops at the declared size
  };
  for (Case& c : cases) {
    TempDir dir;
    // The local headers take the first central entry's size, so local and central headers agree in
    // each case.
    for (RawZipData& l : c.locals) l.uncompressedSize = c.central.front().uncompressedSize;
    dir.Write("bomb.zip", buildRawZip(c.locals, c.central));
    const auto start = std::chrono::steady_clock::now();
    ExtractResult r = extractZip(dir.path() + "/bomb.zip", dir.path() + "/out");
    // Under two seconds: no case inflates anything huge.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.message;
    EXPECT_NE(r.message.find(c.why), std::string::npos) << c.what << ": " << r.message;
    EXPECT_FALSE(fs::exists(dir.path() + "/out")) << c.what;
  }
}

TEST(ZipExtract, AFailedWriteLeavesNothingBehindAndKeepsWhatWasThere) {
  TempDir dir;
  fs::create_directories(dir.path() + "/out");
  dir.Write("out/keep.txt", "old");
  // "x/a.txt" makes the directory x, which the file entry "x" then cannot replace.
  writeZip(dir.path() + "/p.zip", {{"keep.txt", "new"}, {"new/deep/a.txt", "a"}, {"x/a.txt", "a"}, {"x", "b"}});
  ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
  EXPECT_EQ(r.status, ExtractStatus::kWriteFailed) << r.message;
  EXPECT_EQ(ReadFile(dir.path() + "/out/keep.txt"), "old");
  // Only the old keep.txt remains; new, new/deep and x are removed again.
  EXPECT_EQ(countEntries(dir.path() + "/out"), 1u);

  // A target that did not exist is not left behind either.
  r = extractZip(dir.path() + "/p.zip", dir.path() + "/fresh/target");
  // fresh and fresh/target were made by makeTarget and undone.
  EXPECT_EQ(r.status, ExtractStatus::kWriteFailed) << r.message;
  EXPECT_FALSE(fs::exists(dir.path() + "/fresh"));
}

// Every write of the extraction goes through the OS seam, so the fault
// injector reaches each step: whichever fails, nothing new is left.
TEST(ZipExtract, EachFailedFileOperationLeavesNothingBehind) {
  using Op = NORXZPK20::TFaultInjectionEnv::Op;
  struct Case {
    Op op;
    const char* path;
    const char* why;
  } cases[] = {
      {Op::kMakeDir, "deep", "cannot create"},
      {Op::kOpenWrite, "b.txt", "cannot create"},
      {Op::kWrite, "b.txt", "cannot write"},
      {Op::kClose, "b.txt", "cannot write"},
      {Op::kRename, "b.txt", "cannot rename"},
  };
  // Each case fails one kind of operation, on paths containing c.path, with ENOSPC; kMakeDir on
  // "deep" lets "new" be made and then removed.
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.path() + "/out");
    dir.Write("out/keep.txt", "old");
    writeZip(dir.path() + "/p.zip", {{"a.txt", "a"}, {"new/deep/b.txt", "b"}});
    NORXZPK20::TFaultInjectionEnv faults;
    faults.Fail(c.op, c.path, ENOSPC);
    ExtractResult r;
    {
      NORXZPK20::TScopedOSEnv installed(&faults);
      r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
    }
    EXPECT_EQ(r.status, ExtractStatus::kWriteFailed) << c.path << ": " << r.message;
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    // Proves the fault was actually reached.
    EXPECT_GT(faults.InjectedCount(), 0) << c.path;
    EXPECT_EQ(countEntries(dir.path() + "/out"), 1u) << c.path;  // a.txt, renamed before, went again
    EXPECT_EQ(ReadFile(dir.path() + "/out/keep.txt"), "old");
  }
}

// The archive itself is read through the OS environment too: a failed open
// or read of it is a bad archive, and nothing is extracted.
TEST(ZipExtract, AnArchiveThatCannotBeReadExtractsNothing) {
  using Op = NORXZPK20::TFaultInjectionEnv::Op;
  // A failed open fails in unzOpen2_64, and a failed read fails in one of the first two passes;
  // either way this comes before makeTarget, so "out" stays empty.
  for (Op op : {Op::kOpenRead, Op::kRead}) {
    TempDir dir;
    fs::create_directories(dir.path() + "/out");
    writeZip(dir.path() + "/p.zip", {{"a.txt", "a"}});
    NORXZPK20::TFaultInjectionEnv faults;
    faults.Fail(op, "p.zip", EIO);
    ExtractResult r;
    {
      NORXZPK20::TScopedOSEnv installed(&faults);
      r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
    }
    EXPECT_EQ(r.status, ExtractStatus::kBadArchive) << r.message;
    EXPECT_GT(faults.InjectedCount(), 0);
    EXPECT_EQ(countEntries(dir.path() + "/out"), 0u);
  }
}

TEST(ZipExtract, NeverWritesThroughALinkBelowTheTarget) {
  TempDir dir;
  fs::create_directories(dir.path() + "/out");
  fs::create_directories(dir.path() + "/elsewhere");
  // out/sub is a link to a directory outside the target, and the entry sub/planted.txt would pass
  // through it.
  fs::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/out/sub");
  writeZip(dir.path() + "/p.zip", {{"sub/planted.txt", "x"}});
  ExtractResult r = extractZip(dir.path() + "/p.zip", dir.path() + "/out");
  // The link is refused as the path is made, a write failure, and nothing reaches the directory it
  // points to.
  EXPECT_EQ(r.status, ExtractStatus::kWriteFailed);
  EXPECT_FALSE(fs::exists(dir.path() + "/elsewhere/planted.txt"));
}

TEST(ZipExtract, ANonArchiveIsABadArchive) {
  TempDir dir;
  dir.Write("p.zip", "not a zip at all");
  // Both a file that is not an archive and a missing file fail in unzOpen2_64.
  EXPECT_EQ(extractZip(dir.path() + "/p.zip", dir.path() + "/out").status, ExtractStatus::kBadArchive);
  EXPECT_EQ(extractZip(dir.path() + "/missing.zip", dir.path() + "/out").status,
            ExtractStatus::kBadArchive);
  EXPECT_FALSE(fs::exists(dir.path() + "/out"));
}

TEST(MiniunzProgram, ExitStatusAndOptionsAsTheCallersUseThem) {
  TempDir dir;
  ProgramCopy copy("miniunz_run");
  const std::string program = copy.programDir() + "/miniunz";
  writeZip(dir.path() + "/good.zip", {{"a.txt", "A"}});
  writeZip(dir.path() + "/bad.zip", {{"../a.txt", "A"}});
  std::string out;
  using NORXZPK20::TOSSpecific;
  // The exit status equals the ExtractStatus value; "-od" given joined and "-o" and "-d" given
  // apart both extract.
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/good.zip", "-od", dir.path() + "/t1"},
                                      out, 60), 0) << out;
  EXPECT_EQ(ReadFile(dir.path() + "/t1/a.txt"), "A");
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {"-o", dir.path() + "/good.zip", "-d", dir.path() + "/t2"},
                                      out, 60), 0) << out;
  EXPECT_EQ(ReadFile(dir.path() + "/t2/a.txt"), "A");
  // 3 is kRefused, and the output carries the refusal reason.
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/bad.zip", "-od", dir.path() + "/t3"},
                                      out, 60), 3) << out;
  EXPECT_NE(out.find("\"..\""), std::string::npos) << out;
  // A bad command line is 2, an unreadable archive 1.
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {}, out, 60), 2);
  // "-d" with no directory after it is a usage error.
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/good.zip", "-d"}, out, 60), 2);
  EXPECT_EQ(TOSSpecific::SpawnProcess(program, {dir.path() + "/missing.zip", "-d", dir.path() + "/t4"}, out, 60), 1);
}

}  // namespace
}  // namespace miniunz
