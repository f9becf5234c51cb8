/*
 * Tests NKWPackageInstaller on packages built in memory as a shell stub, a padding line and a
 * cabinet. The first two tests call its static helpers directly: the chunked signature search that
 * tells a package from a plain cabinet, and the masking of stored directory names. The NKWInstall
 * fixture writes a package into the working directory and extracts it. The tests then call
 * install(), which picks the wrapper config by architecture, reads its matchCmdLine and runs that
 * command in the extracted directory. Last comes cleanup(), which removes the extracted directory
 * and the intermediate pkg.exe.cab.
 */
#include "deployment/nkw_package_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "deployment/testing/update_fixture.h"
#include "platform/cabinet/testing/cabinet_writer.h"
#include "platform/zpkos/os_specific.h"

namespace {

using cabinet_testing::BuildCabinet;
using cabinet_testing::CabinetFile;
namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;

// A self-extracting package: a stub that runs as a plain shell script, then the cabinet.
std::string Package(const std::vector<CabinetFile>& files, const std::string& stub = "#!/bin/sh\nexit 0\n") {
  // The cabinet follows the stub and 200 '#' characters on a line of their own, so it never starts
  // at offset 0; the isNKWPackage checks below rely on that placement to tell a package from a
  // plain cabinet.
  return stub + std::string(200, '#') + "\n" + BuildCabinet(files);
}

// The offsets sit around the first kChunkSize boundary: with chunk - 3 leading bytes, three
// signature bytes fall in the first chunk and five in the second, and the match must still be
// reported at chunk - 3.
TEST(NKWFindPattern, FindsTheFirstOccurrenceAcrossChunkBoundaries) {
  TempDir dir("nkw_find");
  const int64_t chunk = NKWPackageInstaller::kChunkSize;
  const std::string sig(NKWPackageInstaller::kSignature, 8);
  // In the "AAB" case the two A bytes end the first chunk and B starts the second, so a partial
  // match has to be carried across the boundary; the case with "MSCF" crossing the boundary holds
  // no full copy of the 8-byte pattern and expects -1, like the empty file.
  struct Case {
    std::string content;
    std::string pattern;
    int64_t expected;
  } cases[] = {
      {sig + "rest", sig, 0},
      {"stub" + sig + "x" + sig, sig, 4},
      {std::string(chunk - 3, 'z') + sig, sig, chunk - 3},  // straddles the boundary
      {std::string(chunk, 'z') + sig, sig, chunk},          // starts the second chunk
      {std::string(chunk - 1, 'z') + "MSCF" + std::string(chunk, 'z'), sig, -1},
      {std::string(chunk - 2, 'z') + "AAB", "AAB", chunk - 2},  // "A" twice before the boundary
      {"", sig, -1},
  };
  // The same file name is rewritten for every case, and the content size is streamed on failure to
  // tell the cases apart.
  for (const Case& c : cases) {
    std::string path = dir.Write("f", c.content);
    EXPECT_EQ(NKWPackageInstaller::findPattern(path, c.pattern.data(), static_cast<int>(c.pattern.size())),
              c.expected)
        << c.content.size();
  }
  // A zero-length pattern gives -1 even though the file holds the signature, while a missing file
  // gives -2 and prints its path to stdout.
  std::string path = dir.Write("g", sig);
  EXPECT_EQ(NKWPackageInstaller::findPattern(path, sig.data(), 0), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(NKWPackageInstaller::findPattern(dir.path() + "/none", sig.data(), 8), -2);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to open file: " + dir.path() + "/none\n");

  // A plain cabinet is no package; one after a stub is.
  EXPECT_FALSE(NKWPackageInstaller(dir.Write("plain.cab", BuildCabinet({{"a", "b"}}))).isNKWPackage());
  EXPECT_TRUE(NKWPackageInstaller(dir.Write("pkg.exe", Package({{"a", "b"}}))).isNKWPackage());
}

// Names with a leading backslash have everything between it and the last backslash overwritten
// with 'A', separators included: "dir1234\sub" is 11 characters, hence 11 A's. A top-level file or
// a name without a leading backslash is left as it was, and the buffer keeps its size.
TEST(NKWMaskNames, StoredDirectoriesBecomeRunsOfA) {
  std::string cab = BuildCabinet({{"\\dir1234\\sub\\file.txt", "1"},
                                  {"\\plain.txt", "2"},
                                  {"\\abc\\x.bin", "3"},
                                  {"nolead\\y.txt", "4"}});
  std::string masked = cab;
  NKWPackageInstaller::maskCabinetNames(masked.data(), static_cast<int64_t>(masked.size()));
  // The searched strings carry the NUL bytes around each name, so they match whole stored names
  // rather than fragments.
  EXPECT_NE(masked.find(std::string("\0\\AAAAAAAAAAA\\file.txt\0", 23)), std::string::npos);
  EXPECT_NE(masked.find(std::string("\0\\plain.txt\0", 12)), std::string::npos);
  EXPECT_NE(masked.find(std::string("\0\\AAA\\x.bin\0", 12)), std::string::npos);
  EXPECT_NE(masked.find("nolead\\y.txt"), std::string::npos);
  EXPECT_EQ(masked.size(), cab.size());

  // Only a chunk that starts at the cabinet header is touched.
  std::string later = "xx" + cab;
  std::string untouched = later;
  NKWPackageInstaller::maskCabinetNames(untouched.data(), static_cast<int64_t>(untouched.size()));
  EXPECT_EQ(untouched, later);
}

// Extracted always writes the package as work/pkg.exe with mode 0755 and extracts it to the
// relative name pkg.exe.dir; work, config, WriteFile, Recorder and Recorded come from
// UpdateFixture.
class NKWInstall : public UpdateFixture {
 protected:
  // Writes the package into the working directory and extracts it.
  NKWPackageInstaller Extracted(const std::vector<CabinetFile>& files, std::vector<std::string> params = {}) {
    WriteFile(work + "/pkg.exe", Package(files), 0755);
    NKWPackageInstaller installer("pkg.exe ", params, config.get());
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a failed
    // extraction is reported but the returned installer is still used.
    EXPECT_TRUE(installer.extract("pkg.exe.dir"));
    return installer;
  }
  std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // Directories get a trailing "/" so a leftover directory shows up in the compared list, and
      // sorting removes any dependence on directory_iterator order.
      names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(NKWInstall, ExtractsMaskedTreeFlatAndRunsTheConfiguredCommandInIt) {
  // The stale directory is missing from the listing afterwards, so extraction does not keep what
  // an earlier run left in the target.
  fs::create_directories(work + "/pkg.exe.dir/stale");  // left by an earlier run
  NKWPackageInstaller installer = Extracted(
      {{"\\fw\\bin\\kelpra.exe", Recorder(0), 0x40},
       {"\\fw\\fenlock.cfg", "; matchCmdLine=\"wrong.exe\"\nmatchCmdLine=\"kelpra.exe -a b\" ; \nmatchCmdLine=\"kelpra.exe -a b\"\n"},
       {"\\deep\\er\\est\\notes.txt", "n"},
       {"top.txt", "t"}},
      {"-s", "--quiet"});
  // Every file lands at the top of the directory whatever its stored path:
  // "\deep\er\est\notes.txt" comes out as notes.txt.
  EXPECT_EQ(Entries(work + "/pkg.exe.dir"),
            (std::vector<std::string>{"fenlock.cfg", "kelpra.exe", "notes.txt", "top.txt"}));
  struct stat st{};
  ASSERT_EQ(stat((work + "/pkg.exe.dir/kelpra.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(installer.getSubtype(), 3);

  std::string output;
  EXPECT_EQ(installer.install(output), 0);  // 64-bit run of a 32-bit-only wrapper: fenlock.cfg
  // The first fenlock.cfg line starts with ';' and is skipped, the trailing " ; " of the second is
  // not part of the command, and "-s" is dropped because "--quiet" follows; the second recorded
  // line shows the command ran inside the extracted directory.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"kelpra.exe -a b --quiet",
                                                  "  in " + fs::canonical(work + "/pkg.exe.dir").string()}));
  // After install() the current directory is back at work.
  EXPECT_EQ(TOSSpecific::GetCurrentDir(), work);
  installer.cleanup();
  EXPECT_FALSE(fs::exists(work + "/pkg.exe.dir"));
  EXPECT_FALSE(fs::exists(work + "/pkg.exe.cab"));
}

// With both wrappers present the architecture picks the config: 2 runs k64.sh and 1 runs k32.sh,
// and install() returns that program's exit code, 4 or 3. Batch files, a missing kelpra.exe or
// architecture 0 give kNotSupported and run nothing; a config without matchCmdLine, or with an
// unclosed quote, gives kCommandNotFound.
TEST_F(NKWInstall, SubtypesPickTheWrapperOrHandThePackageBack) {
  struct Case {
    std::vector<CabinetFile> files;
    int architecture;
    int expected;           // install() result
    const char* recorded;   // the program that ran, "" when none
  } cases[] = {
      {{{"fenlock.cfg", "matchCmdLine=\"k32.sh\"\n"}, {"kelpra.exe", "x"},
        {"fenlock64.cfg", "matchCmdLine=\"k64.sh\"\n"}, {"kelpra64.exe", "x"},
        {"k32.sh", Recorder(3), 0x40}, {"k64.sh", Recorder(4), 0x40}}, 2, 4, "k64.sh "},
      {{{"fenlock.cfg", "matchCmdLine=\"k32.sh\"\n"}, {"kelpra.exe", "x"},
        {"fenlock64.cfg", "matchCmdLine=\"k64.sh\"\n"}, {"kelpra64.exe", "x"},
        {"k32.sh", Recorder(3), 0x40}, {"k64.sh", Recorder(4), 0x40}}, 1, 3, "k32.sh "},
      {{{"xd.bat", "x"}, {"x.bat", "x"}, {"fenlock.cfg", "matchCmdLine=\"k.sh\"\n"}, {"kelpra.exe", "x"}},
       2, NKWPackageInstaller::kNotSupported, ""},
      {{{"other.txt", "x"}}, 2, NKWPackageInstaller::kNotSupported, ""},                       // ran nothing
      {{{"fenlock.cfg", "matchCmdLine=\"k.sh\"\n"}, {"kelpra.exe", "x"}}, 0, NKWPackageInstaller::kNotSupported, ""},
      {{{"kelpra.exe", "x"}, {"fenlock.cfg", "no command here\n"}}, 1, NKWPackageInstaller::kCommandNotFound, ""},
      {{{"kelpra.exe", "x"}, {"fenlock.cfg", "matchCmdLine=\"k.sh\n"}}, 1, NKWPackageInstaller::kCommandNotFound, ""},
  };
  for (const Case& c : cases) {
    // record.log is removed first so Recorded() holds only this case's run.
    fs::remove(root.path() + "/record.log");
    config->setArchitecture(static_cast<std::uint16_t>(c.architecture));
    NKWPackageInstaller installer = Extracted(c.files);
    std::string output;
    EXPECT_EQ(installer.install(output), c.expected) << c.architecture;
    std::vector<std::string> recorded = Recorded();
    // With no parameters the recorded command still ends in a blank, as in "k64.sh ".
    EXPECT_EQ(recorded.empty() ? "" : recorded.front(), c.recorded);
    installer.cleanup();
  }
  config->setArchitecture(1);
  NKWPackageInstaller broken = Extracted({{"kelpra.exe", "x"}, {"fenlock.cfg", "matchCmdLine=\"k.sh\n"}});
  std::string output;
  broken.install(output);
  EXPECT_EQ(output, "'matchCmdLine' not found in package configuration file for pkg.exe");
  broken.cleanup();
}

// "-s" and "--silent" vanish when more parameters follow, while a lone "-S" is passed on
// unchanged.
TEST_F(NKWInstall, AFirstParameterWithDashSIsDroppedOnlyWhenOthersFollow) {
  for (const auto& [params, expected] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-s", "-x"}, "k.sh -x"}, {{"-S"}, "k.sh -S"}, {{"--silent", "a", "b"}, "k.sh a b"}}) {
    fs::remove(root.path() + "/record.log");
    NKWPackageInstaller installer = Extracted(
        {{"fenlock.cfg", "matchCmdLine=\"k.sh\"\n"}, {"kelpra.exe", "x"}, {"k.sh", Recorder(0), 0x40}}, params);
    std::string output;
    installer.install(output);
    ASSERT_FALSE(Recorded().empty());
    EXPECT_EQ(Recorded().front(), expected);
    installer.cleanup();
  }
}

// Each case checks how the matchCmdLine value is split. Runs of blanks and tabs separate
// arguments, a trailing blank adds none, a quoted part stays one argument with its blank and
// backslashes, and quotes around the program name are removed. A lone "-s" is kept.
TEST_F(NKWInstall, TheConfiguredCommandIsSplitIntoArgumentsWithQuotesKeepingBlanks) {
  // Logs every argument on a line of its own, in brackets.
  const std::string argv = "for a in \"$@\"; do echo \"[$a]\" >> \"$QLPKI_RECORD\"; done\n";
  struct Case {
    const char* line;
    std::vector<std::string> params;
    std::vector<std::string> arguments;
  } cases[] = {
      {"matchCmdLine=\"k.sh -a -b\"", {"-s"}, {"[-a]", "[-b]", "[-s]"}},
      {"matchCmdLine=\"k.sh  -a\t-b \"", {}, {"[-a]", "[-b]"}},
      {"matchCmdLine=\"k.sh -f \"C:\\my dir\\x.log\" -q\"", {"-s", "--x"}, {"[-f]", "[C:\\my dir\\x.log]", "[-q]", "[--x]"}},
      {"matchCmdLine=\"\"k.sh\" -a\"", {}, {"[-a]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(root.path() + "/record.log");
    NKWPackageInstaller installer = Extracted(
        {{"fenlock.cfg", std::string(c.line) + "\n"}, {"kelpra.exe", "x"}, {"k.sh", Recorder(0, argv), 0x40}},
        c.params);
    std::string output;
    EXPECT_EQ(installer.install(output), 0);
    std::vector<std::string> recorded = Recorded();
    ASSERT_GE(recorded.size(), 2u);
    // The first two recorded lines are the command line and the directory line seen in the first
    // install test; only the bracketed arguments after them are compared.
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 2, recorded.end()), c.arguments);
    installer.cleanup();
  }
}

// A stored name that climbs with "..\..\" makes extract() return false with a message naming the
// intermediate cabinet, no evil.sh appears in root, and cleanup() still removes pkg.exe.cab.
TEST_F(NKWInstall, AnUnsafeCabinetFailsTheExtraction) {
  WriteFile(work + "/pkg.exe", Package({{"..\\..\\evil.sh", "x"}}), 0755);
  NKWPackageInstaller installer("pkg.exe", {}, config.get());
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(installer.extract("pkg.exe.dir"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to extract CAB file: pkg.exe.cab\n");
  EXPECT_FALSE(fs::exists(root.path() + "/evil.sh"));
  installer.cleanup();
  EXPECT_FALSE(fs::exists(work + "/pkg.exe.cab"));
}

}  // namespace
