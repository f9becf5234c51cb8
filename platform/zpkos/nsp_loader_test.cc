/*
 * Checks module discovery and loading against a temporary directory: SetUp copies the built
 * fixture module in, then adds a directory with a module name, a file with a non-module name and
 * an empty file named only by the prefix and suffix. FindNSPs is judged by names alone, and each
 * refusal of LoadNSPLibrary is matched to its status code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/testing/temp_dir.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

class NSPLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(TOSSpecific::GetProgramDir() + "/nsp_fixture/libzpknsp_testmodule.so",
                  dir_ + "/libzpknsp_testmodule.so");
    // Leaves group and others without write permission, which the loader would otherwise refuse.
    chmod((dir_ + "/libzpknsp_testmodule.so").c_str(), 0755);
    fs::create_directory(dir_ + "/libzpknsp_dir.so");
    std::ofstream(dir_ + "/other.so") << "";
    // Too short for IsModuleName, so FindNSPs leaves it out, yet it can still be loaded by name
    // and then fails in dlopen.
    std::ofstream(dir_ + "/libzpknsp_.so") << "";
  }

  // Gives kSuccess when nothing is thrown, else the status the exception carries.
  TZPKStatusCode LoadStatus(const std::string& dir, const std::string& name) {
    try {
      TOSSpecific::LoadNSPLibrary(dir, name);
    } catch (const TZPKException& e) {
      return e.GetStatus();
    }
    return TZPKStatusCode::kSuccess;
  }

  TempDir tmp_{"zpkcore_nsp"};
  // Declared after tmp_, so tmp_ is constructed before its path is read here.
  std::string dir_ = tmp_.path();
};

TEST_F(NSPLoader, FindsOnlyModuleNames) {
  EXPECT_EQ(TOSSpecific::FindNSPs(dir_),
            (std::vector<std::string>{"libzpknsp_dir.so", "libzpknsp_testmodule.so"}));
  EXPECT_TRUE(TOSSpecific::FindNSPs(dir_ + "/missing").empty());
}

TEST_F(NSPLoader, LoadsAModuleAndFindsItsSymbol) {
  auto module = TOSSpecific::LoadNSPLibrary(dir_, "libzpknsp_testmodule.so");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetPath(), dir_ + "/libzpknsp_testmodule.so");
  auto answer = reinterpret_cast<int (*)()>(module->FindSymbol("zpknsp_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(module->FindSymbol("no_such_symbol"), nullptr);
}

TEST_F(NSPLoader, RefusesUnsafeNamesFilesAndDirectories) {
  EXPECT_EQ(LoadStatus(dir_, "../libzpknsp_testmodule.so"), TZPKStatusCode::kInvalidParameter);
  EXPECT_EQ(LoadStatus(dir_, "sub/libzpknsp_testmodule.so"), TZPKStatusCode::kInvalidParameter);
  EXPECT_EQ(LoadStatus("relative/dir", "libzpknsp_testmodule.so"),
            TZPKStatusCode::kInvalidParameter);
  EXPECT_EQ(LoadStatus(dir_, "libzpknsp_missing.so"), TZPKStatusCode::kFileNotFound);
  // A directory opens read-only but is not a regular file, so it is refused with kAccessDenied.
  EXPECT_EQ(LoadStatus(dir_, "libzpknsp_dir.so"), TZPKStatusCode::kAccessDenied);
  EXPECT_EQ(LoadStatus(dir_, "libzpknsp_.so"), TZPKStatusCode::kLibraryLoadFailed);

  // A link under a module name is refused even when it leads to a good module.
  fs::create_symlink(dir_ + "/libzpknsp_testmodule.so", dir_ + "/libzpknsp_link.so");
  EXPECT_EQ(LoadStatus(dir_, "libzpknsp_link.so"), TZPKStatusCode::kAccessDenied);

  // 0775 makes the module group-writable and 0757 others-writable; std::oct prints the failing
  // mode in octal.
  for (mode_t mode : {0775, 0757}) {
    chmod((dir_ + "/libzpknsp_testmodule.so").c_str(), mode);
    EXPECT_EQ(LoadStatus(dir_, "libzpknsp_testmodule.so"), TZPKStatusCode::kAccessDenied)
        << std::oct << mode;
  }
}

}  // namespace
}  // namespace NORXZPK20
