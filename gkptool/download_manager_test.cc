// What the download manager orders for each platform, its events, and the
// fix-id report.
#include "gkptool/download_manager.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/temp_dir.h"
#include "platform/updaterepo/repo_generator.h"
#include "platform/updaterepo/testing/handmade_repository.h"
#include "platform/zlt_client/zlt_service_session.h"
#include "platform/zlt_client/zlt_update_order.h"
#include "platform/zpkos/os_specific.h"

namespace ZLTAcquistion {
namespace {

using NORXZPK20::TOSSpecific;

// Each event is stored as "event text value", so an empty text shows as two spaces, as in "15  0".
struct Recorder : AcquireCallbackIfc {
  void onProgress(int event, const std::string& text, int value) override {
    events.push_back(std::to_string(event) + " " + text + " " + std::to_string(value));
  }
  std::vector<std::string> events;
};

// One order context as the observer saw it. Each inclusion filter is flattened to the values of
// its comparisons.
struct Order {
  std::vector<std::string> ids;
  std::string subject;
  std::optional<std::string> platform;
  std::vector<std::vector<std::string>> filters;
  bool supersedes;
};

class DownloadManagerTest : public ::testing::Test {
 protected:
  // Builds a source tree with one package (machine type 7979, os 203, one .xml and one .bin file).
  // It generates a signed repository from it, points the root's zltConnect.properties at that
  // repository by a file URL, and records every order context the client sends.
  DownloadManagerTest() {
    const std::string source = dir_.path() + "/source";
    addPackage(source, "orx_fw_board_1.00", "kind update\ncomponent F\nversion 1\nmachine-types 7979\nos 203\n",
               {"orx_fw_board_1.00.xml", "orx_fw_board_1.00.bin"});
    updaterepo::generateRepository(source, dir_.path() + "/repo", updaterepo::testing::exampleSigningKeyFile());
    root_ = dir_.path() + "/root";
    TOSSpecific::CreateDirectories(root_);
    TOSSpecific::WriteFileAtomic(root_ + "/zltConnect.properties",
                                 "_ORX.SP_LOCATION_URL = file://" + dir_.path() + "/repo\n");
    zltl::setTrustFile(updaterepo::testing::shippedTrustFile());
    // The observer is global, so the destructor clears it; a later test then cannot call into this
    // fixture's destroyed orders_.
    zltl::setOrderObserver([this](const zltl::UpdateOrderContext& c) {
      Order o{c.getUpdateIds(), c.getSubject().subjectPath, c.getSubject().platform, {},
              c.getIncludeSupersedes()};
      for (const auto& f : c.getInclusionFilters()) {
        o.filters.emplace_back();
        for (const auto& cmp : f.anyOf.comparisons) o.filters.back().push_back(cmp.value);
      }
      orders_.push_back(o);
    });
  }
  ~DownloadManagerTest() override { zltl::setOrderObserver(nullptr); }

  static void addPackage(const std::string& source, const std::string& id, const std::string& fields,
                         const std::vector<std::string>& files) {
    TOSSpecific::CreateDirectories(source + "/packages/" + id);
    TOSSpecific::WriteFileAtomic(source + "/packages/" + id + "/package.txt", fields);
    for (const std::string& f : files)
      TOSSpecific::WriteFileAtomic(source + "/packages/" + id + "/" + f, "content of " + f);
  }
  // Each call replaces the previous manager, so no setting carries over between runs. All managers
  // write to the same out_.
  DownloadManager& manager() {
    manager_ = std::make_unique<DownloadManager>(out_);
    manager_->setRootDataDirectory(root_);
    manager_->setDownloadPath(dir_.path() + "/dl");
    return *manager_;
  }

  TempDir dir_;
  std::string root_;
  std::ostringstream out_;
  std::unique_ptr<DownloadManager> manager_;
  std::vector<Order> orders_;
};

// Worked cases: isLatest asks for "all" instead of "sup/latest"; machine type "all" drops the type
// from the subject. os 203 gives the filter "RHEL 5" with arch 1 and "RHEL 5 x64" with arch 2. os
// 0 sets platform "NONE" and os 204 sets platform "", neither with a filter.
TEST_F(DownloadManagerTest, OrdersPerPlatform) {
  struct Case {
    bool latest;
    std::string machineType;
    int os, arch;
    std::vector<Order> orders;
  } cases[] = {
      {true, "7979", 203, 1, {{{"all"}, "orx/lumar/7979", std::nullopt, {{"RHEL 5"}}, true}}},
      {false, "all", 203, 2, {{{"sup/latest"}, "orx/lumar", std::nullopt, {{"RHEL 5 x64"}}, true}}},
      {false, "7979", 1, 1, {{{"sup/latest"}, "orx/lumar/7979", std::nullopt, {{"RHEL 3"}}, true}}},
      {false, "7979", 0, 1, {{{"sup/latest"}, "orx/lumar/7979", "NONE", {}, true}}},
      {false, "7979", 204, 1, {{{"sup/latest"}, "orx/lumar/7979", "", {}, true}}},
      // Windows goes out twice, the second time with the Windows 2003 filter still set ...
      {false, "7979", 102, 2,
       {{{"sup/latest"}, "orx/lumar/7979", std::nullopt, {{"Windows 2003 x64"}}, true},
        {{"sup/latest"}, "orx/lumar/7979", std::nullopt, {{"Windows 2003 x64"}}, true}}},
      // ... unless it is a PE platform, which gets its own.
      {false, "7979", 104, 2,
       {{{"sup/latest"}, "orx/lumar/7979", std::nullopt, {{"Windows 2003 x64"}}, true},
        {{"sup/latest"}, "orx/lumar/7979", std::nullopt, {{"Windows PE x64"}}, true}}},
  };
  // orders_ is cleared for each case so the size check counts only that case's orders.
  // Collect-only keeps anything from being downloaded, and `<< c.os` labels a failure with its
  // case.
  for (const Case& c : cases) {
    orders_.clear();
    DownloadManager& m = manager();
    m.setIsLatest(c.latest);
    m.setCollectOnly(true);
    m.setMachineTypes({c.machineType});
    m.setOperatingSystems({{static_cast<OSTypeEnum>(c.os), static_cast<ArchTypeEnum>(c.arch)}});
    Recorder events;
    m.startDownload(events);
    // ASSERT stops the case on a count mismatch, which keeps the index below in range for
    // c.orders.
    ASSERT_EQ(orders_.size(), c.orders.size()) << c.os;
    for (size_t i = 0; i < orders_.size(); ++i) {
      EXPECT_EQ(orders_[i].ids, c.orders[i].ids) << c.os;
      EXPECT_EQ(orders_[i].subject, c.orders[i].subject) << c.os;
      EXPECT_EQ(orders_[i].platform, c.orders[i].platform) << c.os;
      EXPECT_EQ(orders_[i].filters, c.orders[i].filters) << c.os;
      EXPECT_EQ(orders_[i].supersedes, c.orders[i].supersedes) << c.os;
    }
  }
}

// The collect pass emits 6 for the platform, 7 with the package count appended (":1"), one 9 per
// file with the .bin before the .xml, then 15 with empty text. It returns 0.
TEST_F(DownloadManagerTest, CollectAndDownloadEvents) {
  DownloadManager& m = manager();
  m.setCollectOnly(true);
  m.setMachineTypes({"7979"});
  m.setOperatingSystems({{kOSRHEL5, kArch32}});
  Recorder collect;
  EXPECT_EQ(m.startDownload(collect), 0);
  EXPECT_EQ(collect.events, (std::vector<std::string>{
                                "6 7979:RHEL 5 0", "7 7979:RHEL 5:1 0",
                                "9 orx_fw_board_1.00:orx_fw_board_1.00.bin 0",
                                "9 orx_fw_board_1.00:orx_fw_board_1.00.xml 0", "15  0"}));

  // A metadata-only fix-id run fetches only the descriptor, and a second run finds it present.
  for (int pass = 0; pass < 2; ++pass) {
    DownloadManager& d = manager();
    // The duplicate id is kept: the order at the end of the loop carries both, each with "ptf/",
    // and fix-id orders do not include superseded packages.
    d.setFixIds({"orx_fw_board_1.00", "orx_fw_board_1.00"});
    d.setIncludeData(false);
    Recorder download;
    EXPECT_EQ(d.startDownload(download), 0);
    // Pass 0 finds no local copy and reports 13 and 1 for the descriptor. Pass 1 reuses the same
    // download directory, so the file is found and 2 replaces them.
    std::vector<std::string> expected =
        pass == 0 ? std::vector<std::string>{"0 orx_fw_board_1.00:orx_fw_board_1.00.xml 0",
                                             "13 orx_fw_board_1.00:orx_fw_board_1.00.xml 0",
                                             "1 orx_fw_board_1.00:orx_fw_board_1.00.xml 0", "14  0"}
                  : std::vector<std::string>{"0 orx_fw_board_1.00:orx_fw_board_1.00.xml 0",
                                             "2 orx_fw_board_1.00:orx_fw_board_1.00.xml 0", "14  0"};
    EXPECT_EQ(download.events, expected);
    EXPECT_EQ(orders_.back().ids, (std::vector<std::string>{"ptf/orx_fw_board_1.00", "ptf/orx_fw_board_1.00"}));
    EXPECT_FALSE(orders_.back().supersedes);
  }
  // Only the descriptor lands in the download directory; setIncludeData(false) left the .bin
  // unfetched.
  EXPECT_EQ(TOSSpecific::ListDir(dir_.path() + "/dl"), std::vector<std::string>{"orx_fw_board_1.00.xml"});

  // Nothing to order: 4 without collecting, 8 without platforms, 3 for an empty order.
  Recorder none;
  // A default manager, with no fix ids and without collect-only, returns 4. Collect-only without
  // machine types or OS pairs returns 8. SLES 11 64-bit matches nothing in the repository (the
  // package declares os 203 only), which returns 3 and prints the result line.
  EXPECT_EQ(manager().startDownload(none), 4);
  DownloadManager& empty = manager();
  empty.setCollectOnly(true);
  EXPECT_EQ(empty.startDownload(none), 8);
  DownloadManager& other = manager();
  other.setCollectOnly(true);
  other.setMachineTypes({"7979"});
  other.setOperatingSystems({{kOSSLES11, kArch64}});
  EXPECT_EQ(other.startDownload(none), 3);
  // The code-3 run is the only one in this test that writes to out_.
  EXPECT_EQ(out_.str(), "IN startDownload, download success or not :ret = 3, MT = 7979\n");
}

// A URL to a directory that does not exist yields 9, with exactly two events; the second is event
// 5 with the connectivity error text.
TEST_F(DownloadManagerTest, AnUnreachableServiceIsCodeNine) {
  TOSSpecific::WriteFileAtomic(root_ + "/zltConnect.properties",
                               "_ORX.SP_LOCATION_URL = file://" + dir_.path() + "/nowhere\n");
  DownloadManager& m = manager();
  m.setCollectOnly(true);
  m.setMachineTypes({"7979"});
  m.setOperatingSystems({{kOSRHEL5, kArch32}});
  Recorder events;
  EXPECT_EQ(m.startDownload(events), 9);
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[1].rfind("5 Error preparing connectivity path: ", 0), 0u) << events.events[1];
}

// Eight entries, one already carrying "ptf/", collapse to two distinct ids in the report. They are
// numbered from 1, without the prefix and in sorted order, while the vector itself is left sorted
// and prefixed.
TEST_F(DownloadManagerTest, FixIdReport) {
  std::vector<std::string> ids = {"orx_utl_gkp_0200_b", "orx_utl_gkp_0200_b", "orx_utl_gkp_0200_b",
                                  "orx_utl_gkp_0200_b", "ptf/orx_utl_gkp_0100_a", "orx_utl_gkp_0100_a",
                                  "orx_utl_gkp_0100_a", "orx_utl_gkp_0100_a"};
  manager().reportFixIds(ids, true);
  EXPECT_EQ(ids.front(), "ptf/orx_utl_gkp_0100_a");
  EXPECT_EQ(out_.str(), "There are 2 GKP(s) need to be download: \nfixIds[1] = orx_utl_gkp_0100_a\n"
                        "fixIds[2] = orx_utl_gkp_0200_b\n");
  out_.str("");
  std::vector<std::string> none;
  manager().reportFixIds(none, true);
  // An empty list prints the "no GKP" line and then the zero-count line.
  EXPECT_EQ(out_.str(), "There is no GKP to be download.\nThere are 0 GKP(s) need to be download: \n");
}

// OS 0 gives "NONE" whatever the architecture. A pair that is not listed gives "ALL", while some
// listed OS codes with an unlisted architecture give "".
TEST(PlatformNames, ByOSAndArchitecture) {
  EXPECT_EQ(DownloadManager::getPlatformName(0, 2), "NONE");
  EXPECT_EQ(DownloadManager::getPlatformName(303, 0), "VMware");
  EXPECT_EQ(DownloadManager::getPlatformName(102, 2), "Windows 2000");
  EXPECT_EQ(DownloadManager::getPlatformName(107, 2), "Windows 2003 x64");
  EXPECT_EQ(DownloadManager::getPlatformName(207, 1), "SLES 11");
  EXPECT_EQ(DownloadManager::getPlatformName(203, 0), "");
  EXPECT_EQ(DownloadManager::getPlatformName(110, 1), "");
  EXPECT_EQ(DownloadManager::getPlatformName(999, 7), "ALL");
}

}  // namespace
}  // namespace ZLTAcquistion
