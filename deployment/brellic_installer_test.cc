/*
 * Writes packages into a temporary directory and checks detection of each generation, 32-bit
 * wraparound, a file that fits both trailers, a wrong sum, and files too short for any trailer.
 * With the update fixture, it installs four executables named after the installer programs, each
 * made by Recorder(7). It then checks that the installer started matches the generation and
 * architecture, and what it recorded. With no architecture, nothing starts.
 */
#include "deployment/brellic_installer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "deployment/testing/update_fixture.h"

namespace {

std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return bytes;
}

// `body` followed by a trailer of `count` sizes that, with the trailer, sum to the file size.
std::string WithTrailer(const std::string& body, int count) {
  // The first size is body - 1 and the second is 1, so with the trailer's length the sum is the
  // file size. For "payload one" (11 bytes) and count 4 this gives 10, 1, 0, 0 and 16 + 11 = 27.
  std::string trailer = Le32(static_cast<std::uint32_t>(body.size()) - 1) + Le32(1);
  for (int i = 2; i < count; ++i) trailer += Le32(0);
  return body + trailer;
}

TEST(BrellicTrailer, RecognisesEachGenerationByItsTrailer) {
  TempDir dir("brellic");
  // Sizes wrap in 32 bits as the format sums them.
  std::string wrapped = std::string(40, 'w') + Le32(0xffffffffu) + Le32(41) + Le32(0) + Le32(0);
  // Both trailers fit: the last 16 bytes sum to the size, and so do the last 20.
  std::string both = std::string(40, 'b') + Le32(0xfffffffcu) + Le32(44) + Le32(0) + Le32(0) + Le32(0);
  struct Case {
    std::string content;
    int type;
    int version;
  } cases[] = {
      {WithTrailer(std::string(100, 'x'), 4), 4, 1},
      {WithTrailer(std::string(100, 'x'), 5), 5, 2},
      {wrapped, 4, 1},
      {both, 4, 1},
      {std::string(100, 'x') + Le32(7) + Le32(7) + Le32(7) + Le32(7), 0, -1},
      {"short", 0, -1},
      {"", 0, -1},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write("pkg", c.content);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(getBrellicPackageType(path), c.type) << c.content.size();
    EXPECT_EQ(BrellicInstaller(path).getVersion(), c.version) << c.content.size();
    EXPECT_EQ(BrellicInstaller(path).isBrellicPackage(), c.type != 0);
    ::testing::internal::GetCapturedStdout();
  }
  ::testing::internal::CaptureStdout();
  // The file exists, so the unknown type 6 returns 0 silently. That is why the captured output
  // holds only the message for the missing file.
  EXPECT_EQ(getBrellicPkgTypeID(dir.path() + "/pkg", 6), 0);
  EXPECT_EQ(getBrellicPkgTypeID(dir.path() + "/none", 4), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "getBrellicPkgTypeID::Failed to open file " + dir.path() + "/none\n");
}

class BrellicInstall : public UpdateFixture {};

TEST_F(BrellicInstall, StartsTheInstallerOfTheGenerationAndArchitecture) {
  for (const char* name : {"BrellicInstaller1X_X32.exe", "BrellicInstaller1X_X64.exe",
                           "BrellicInstaller2X_X32.exe", "BrellicInstaller2X_X64.exe"}) {
    WriteFile(work + "/" + name, Recorder(7), 0755);
  }
  WriteFile(work + "/gen1.bin", WithTrailer("payload one", 4));
  WriteFile(work + "/gen2.bin", WithTrailer("payload two", 5));
  struct Case {
    const char* package;
    int architecture;
    const char* recorded;
  } cases[] = {
      {"gen1.bin", 1, "BrellicInstaller1X_X32.exe gen1.bin -s --log x"},
      {"gen1.bin", 2, "BrellicInstaller1X_X64.exe gen1.bin -s --log x"},
      {"gen2.bin", 1, "BrellicInstaller2X_X32.exe gen2.bin -s --log x"},
      {"gen2.bin", 2, "BrellicInstaller2X_X64.exe gen2.bin -s --log x"},
  };
  for (const Case& c : cases) {
    // Removing the log means Recorded() sees only this run: its command line, then its working
    // directory.
    std::filesystem::remove(root.path() + "/record.log");
    config->setArchitecture(static_cast<std::uint16_t>(c.architecture));
    // The trailing blank in the package name shows that install trims the path before passing it
    // on.
    BrellicInstaller installer(std::string(c.package) + " ", {"-s", "--log", "x"}, config.get());
    std::string output;
    EXPECT_EQ(installer.install(output), 7);
    ASSERT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(Recorded()[0], c.recorded);
    EXPECT_EQ(Recorded()[1], "  in " + std::filesystem::canonical(work).string());
  }
  config->setArchitecture(0);
  std::string output;
  // Architecture 0 matches no installer program, so install returns -1 without starting anything.
  EXPECT_EQ(BrellicInstaller("gen2.bin", {}, config.get()).install(output), -1);
}

}  // namespace
