#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/variables_env.h"

namespace registry {
namespace {

namespace fs = std::filesystem;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = tmp_ / "registry";
    variables_.Set(kRegistryFileSetting, file_);
  }
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

  TempDir tmp_{"registry"};
  std::string file_;
  NORXZPK20::TVariablesEnv variables_;
  NORXZPK20::TScopedOSEnv scope_{&variables_};
};

TEST_F(Registry, ReadsStringValuesWithTheirTerminatingNul) {
  Write("# settings of this machine\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
        "Dir=/wrong/\n"
        "[ HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool ]\r\n"
        "  InstallDir = /opt/a dir/ \r\n"
        "Empty=\n"
        "installdir=/second/\n"
        "NoEqualsSign\n");
  auto key = TRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\VENDOR\\Tool");
  ASSERT_TRUE(key);
  // The value keeps its blanks and loses only the line end; the name is
  // trimmed and matched without case; the first value of a name counts.
  EXPECT_EQ(key->QueryValue("INSTALLDIR"), std::string(" /opt/a dir/ \0", 14));
  EXPECT_EQ(key->QueryValueSize("installDir"), 14u);
  EXPECT_EQ(key->QueryValue("Empty"), std::string(1, '\0'));
  EXPECT_EQ(key->QueryValueSize("Empty"), 1u);
  EXPECT_FALSE(key->QueryValue("Dir"));
  EXPECT_FALSE(key->QueryValueSize("NoEqualsSign"));
}

TEST_F(Registry, MissingFileOrKeyOpensNothing) {
  EXPECT_FALSE(TRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"));
  Write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\n");
  EXPECT_TRUE(TRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"));
  EXPECT_FALSE(TRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_FALSE(TRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Sub"));
}

TEST_F(Registry, FilePathIsASetting) {
  EXPECT_EQ(RegistryFile(), file_);
  variables_.Hide(kRegistryFileSetting);
  EXPECT_EQ(RegistryFile(), kDefaultRegistryFile);
  variables_.Set(kRegistryFileSetting, "");
  EXPECT_EQ(RegistryFile(), kDefaultRegistryFile);
}

}  // namespace
}  // namespace registry
