#include "platform/property_files/property_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/variables_env.h"

namespace {

const char* kBase =
    "LOG_DIR = C:\\old\\\n"
    "LOG_DIRECTORY_EXTRA = x\n"
    "CONNECTIVITY_CONFIG_DIR = old\n"
    "INVENTORY_COLLECTION_CONFIG_DIR = old\n"
    "WS_TRACE_PROP_FILE = old\n"
    "UNRELATED = stays\n";

// Runs with a program directory of shipped files as the current directory.
class PropertyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    variables_.Hide("QLPKI_FSP");
    old_ = std::filesystem::current_path();
    program_.Write("zltBase.properties", kBase);
    program_.Write("zltConnect.properties", "_ORX.SP_LOCATION_URL = repository\nOTHER = 1\n");
    program_.Write("wsTrace.properties", "traceFileName = old.log\ntraceLevel = 0\n");
    program_.Write("TrustList.pem", "");
    std::filesystem::current_path(program_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
  }
  std::string logFile(const std::string& name) const { return ReadFile(log_.path() + "/" + name); }

  std::filesystem::path old_;
  NORXZPK20::TVariablesEnv variables_;
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  TempDir program_{"props_prog"};
  TempDir log_{"props_log"};
  std::vector<std::pair<int, std::string>> logged_;
  PropertyLog log_fn_ = [this](int level, const std::string& text) { logged_.emplace_back(level, text); };
};

TEST_F(PropertyFilesTest, PreparationCopiesThePresentFilesAndPointsTheDirectoriesAtTheLogDirectory) {
  prepareAcquisitionDataFiles(log_.path(), log_fn_);
  std::string d = log_.path() + "/";
  EXPECT_EQ(logFile("zltBase.properties"),
            "LOG_DIR = " + d + "\nLOG_DIR = " + d + "\nCONNECTIVITY_CONFIG_DIR = " + d +
                "\nINVENTORY_COLLECTION_CONFIG_DIR = " + d + "\nWS_TRACE_PROP_FILE = " + d +
                "wsTrace.properties\nUNRELATED = stays\n");
  EXPECT_EQ(logFile("wsTrace.properties"), "traceFileName = " + d + "wsTrace.log\ntraceLevel = 0\n");
  // Without QLPKI_FSP the shipped copy is unchanged.
  EXPECT_EQ(logFile("zltConnect.properties"), "_ORX.SP_LOCATION_URL = repository\nOTHER = 1\n");
  EXPECT_TRUE(std::filesystem::exists(d + "TrustList.pem"));
  EXPECT_FALSE(std::filesystem::exists(d + "serviceProviderORX.xml"));
  // The missing file is logged with the directory it was looked for in.
  EXPECT_EQ(logged_, (std::vector<std::pair<int, std::string>>{
                         {1, "prepareAcquisitionDataFiles() data files not found in the current directory " +
                                 program_.path() + ": serviceProviderORX.xml"}}));

  // A second run leaves the same lines.
  std::string first = logFile("zltBase.properties");
  prepareAcquisitionDataFiles(log_.path(), log_fn_);
  EXPECT_EQ(logFile("zltBase.properties"), first);
}

TEST_F(PropertyFilesTest, ServiceLocationComesFromQlpkiFspUnlessItHoldsALineEnd) {
  prepareAcquisitionDataFiles(log_.path(), log_fn_);
  logged_.clear();  // the fixture's missing serviceProviderORX.xml
  variables_.Set("QLPKI_FSP", "http://127.0.0.1:8080/repo");
  configureServiceProviderUrl(log_.path(), log_fn_);
  EXPECT_EQ(readPropertyValue(log_.path() + "/zltConnect.properties", kServiceLocationKey),
            "http://127.0.0.1:8080/repo");
  EXPECT_EQ(logFile("zltConnect.properties"), "_ORX.SP_LOCATION_URL = http://127.0.0.1:8080/repo\nOTHER = 1\n");

  std::string before = logFile("zltConnect.properties");
  variables_.Set("QLPKI_FSP", "http://a\nLOG_DIR = /etc");
  configureServiceProviderUrl(log_.path(), log_fn_);
  EXPECT_EQ(logFile("zltConnect.properties"), before);
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0].first, 1);
}

TEST_F(PropertyFilesTest, OldLibraryLogsAreDeletedAndOthersKept) {
  for (const char* name : {"zlt1.log", "zltClient.log.3", "wsTrace.log", "zlt.txt", "other.log"}) log_.Write(name, "x");
  configureTraceProperties(log_.path());
  EXPECT_FALSE(std::filesystem::exists(log_.path() + "/zlt1.log"));
  EXPECT_FALSE(std::filesystem::exists(log_.path() + "/zltClient.log.3"));
  EXPECT_FALSE(std::filesystem::exists(log_.path() + "/wsTrace.log"));
  EXPECT_TRUE(std::filesystem::exists(log_.path() + "/zlt.txt"));
  EXPECT_TRUE(std::filesystem::exists(log_.path() + "/other.log"));
  // Property files missing in the log directory are created empty.
  EXPECT_EQ(logFile("zltBase.properties"), "");
}

TEST(PropertyDirectory, BackslashesBecomeSlashesAndATrailingSlashIsAdded) {
  EXPECT_EQ(propertyDirectory("C:\\ORX_Support\\logs"), "C:/ORX_Support/logs/");
  EXPECT_EQ(propertyDirectory("/var/log/q/"), "/var/log/q/");
}

TEST(PropertyValue, ReadsTheFirstMatchingKeyWithBlanksTrimmed) {
  TempDir dir("props");
  std::string path = dir.Write("p.properties", "A_LONGER = no\r\nA =  yes \nA = second\n");
  EXPECT_EQ(readPropertyValue(path, "A"), "yes");
  EXPECT_EQ(readPropertyValue(path, "B"), std::nullopt);
  EXPECT_EQ(readPropertyValue(dir.path() + "/missing", "A"), std::nullopt);
}

}  // namespace
