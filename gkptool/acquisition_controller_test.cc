// The acquisition callback's fix-id collection, the OS list and the result
// mappings of gkptool's acquisition.
#include "gkptool/acquisition_controller.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/temp_dir.h"
#include "gkptool/gkp_tool.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/variables_env.h"

namespace gkptool {
namespace {

using NORXZPK20::TOSSpecific;

class CallbackTest : public ::testing::Test {
 protected:
  // The variable goes into the scoped environment before the tool is built; the callback is built
  // over the controller, which is built over the tool.
  CallbackTest() {
    variables_.Set("GKPTOOL_LOG_DIR", logs_.path());
    tool_ = std::make_unique<GKPTool>(1, argv_, out_);
    controller_ = std::make_unique<AcquisitionController>(*tool_);
    callback_ = std::make_unique<QLXiteAcquireCallback>(*controller_);
  }

  // One collect-pass event per file of the package.
  void arrive(const std::string& id, int files, int event = 9) {
    // Each event's text is "id:id.fN", so the first field is the id and the second a distinct file
    // name per file.
    for (int i = 0; i < files; ++i)
      callback_->onProgress(event, id + ":" + id + ".f" + std::to_string(i), 0);
  }
  // A copy, so later arrivals do not change a list already taken.
  std::vector<std::string> ids() { return controller_->fixIds(); }
  static std::vector<std::string> times(const std::string& id, int n) {
    return std::vector<std::string>(static_cast<size_t>(n), id);
  }
  static std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  TempDir logs_;
  NORXZPK20::TVariablesEnv variables_;
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  // Eight chars hold "gkptool" and its terminator; argv_ ends with a null entry, matching the
  // argument count of 1 passed above.
  char name_[8] = "gkptool";
  char* argv_[2] = {name_, nullptr};
  std::ostringstream out_;
  // Declared after the environment members, so the callback, controller and tool are destroyed
  // first and in that order, each before what it refers to.
  std::unique_ptr<GKPTool> tool_;
  std::unique_ptr<AcquisitionController> controller_;
  std::unique_ptr<QLXiteAcquireCallback> callback_;
};

// Positions 12 to 15 hold the version ("0100", "0110", "0200") and position 17 on the platform
// ("7979_rhel5_32" or "7979_rhel5_64").
const std::string kA1 = "orx_utl_gkp_0100_7979_rhel5_32";
const std::string kA2 = "orx_utl_gkp_0110_7979_rhel5_32";
const std::string kB1 = "orx_utl_gkp_0200_7979_rhel5_64";

TEST_F(CallbackTest, FourFilePackagesKeepTheLatestPerPlatform) {
  arrive(kA1, 4);
  // "0100" compares below "0110_7979_rhel5_32", so every kA1 entry is popped and kA2 is collected
  // file by file.
  arrive(kA2, 4);  // higher version, same platform: replaces
  arrive(kB1, 4);  // other platform: added
  EXPECT_EQ(ids(), join(times(kA2, 4), times(kB1, 4)));
  // "0200" does not compare below "0050_7979_rhel5_64", so this package is dropped.
  arrive("orx_utl_gkp_0050_7979_rhel5_64", 4);  // lower version: dropped
  // Its first file is already among the last files seen, so the kB1 group is cleared and rebuilt
  // from this arrival.
  arrive(kB1, 4, 8);                           // the same package again: its later arrival stays
  EXPECT_EQ(ids(), join(times(kA2, 4), times(kB1, 4)));
  // Other events and other packages change nothing.
  callback_->onProgress(9, "orx_fw_board_1.00:fw.bin", 0);
  // The event is not a file event, so the id is ignored.
  callback_->onProgress(2, kA1 + ":x", 0);
  // A text without a colon gives one field, below the two needed.
  callback_->onProgress(9, "orx_utl_gkp_only_one_field", 0);
  EXPECT_EQ(ids().size(), 8u);
}

TEST_F(CallbackTest, PackagesWithOtherFileCountsAreNeitherDroppedNorDuplicated) {
  arrive(kA1, 3);
  arrive(kA2, 5);
  arrive(kB1, 1);
  arrive("orx_utl_gkp_0300_7979_rhel5_64", 2);
  // kA2 replaces kA1 whatever the file counts, and the 0300 package replaces kB1 on the same
  // 64-bit platform.
  EXPECT_EQ(ids(), join(times(kA2, 5), times("orx_utl_gkp_0300_7979_rhel5_64", 2)));
  // Short ids are cut safely.
  arrive("orx_utl_gkp_", 2);
  EXPECT_EQ(ids().back(), "orx_utl_gkp_");
}

TEST_F(CallbackTest, ErrorEventsKeepTheirCode) {
  // The later values 0 and 3 never overwrite the stored status.
  callback_->onProgress(5, "Error preparing connectivity path: down", 9);
  EXPECT_EQ(callback_->getErrorStatus(), 9);
  callback_->onProgress(5, "proxy configuration", 0);  // does not hide the error
  callback_->onProgress(5, "ignored", 3);
  EXPECT_EQ(callback_->getErrorStatus(), 9);
}

TEST(AcquisitionOSList, WordsAndArchitecturesBecomePairs) {
  using P = ZLTAcquistion::OSArchPair;
  // "ALL" is lowercased to "all", whose row ends the scan, so "rhel5" after it gives no pair.
  auto pairs = AcquisitionController::buildOSList({"vmware", "ALL", "rhel5"}, {1});
  EXPECT_EQ(pairs, (std::vector<P>{{kOSVMware, kArch32}, {kOSAll, kArch32}}));
  // "windows2003" is no exact word and is skipped; each known word gives one pair per
  // architecture, in word order.
  pairs = AcquisitionController::buildOSList({"windows2003", "rhel4", "none"}, {1, 2});
  EXPECT_EQ(pairs, (std::vector<P>{{kOSRHEL4, kArch32}, {kOSRHEL4, kArch64}, {kOSUndetermined, kArch32},
                                   {kOSUndetermined, kArch64}}));
}

TEST(AcquisitionResults, UnknownResultsAreErrorsNeverSuccess) {
  EXPECT_EQ(AcquisitionController::mapDownloadResult(0), 0);
  // Both the 9 and 11 results go through gkptool's codes 70 and 71 and end as 255, never 0.
  EXPECT_EQ(AcquisitionController::mapDownloadResult(9), 70);
  EXPECT_EQ(AcquisitionController::mapDownloadResult(11), 71);
  EXPECT_EQ(GKPTool::mapAcquireResult(70), 255);
  EXPECT_EQ(GKPTool::mapAcquireResult(71), 255);
  EXPECT_EQ(GKPTool::mapAcquireResult(74), 1);
  EXPECT_EQ(GKPTool::mapAcquireResult(77), 40);
}

}  // namespace
}  // namespace gkptool
