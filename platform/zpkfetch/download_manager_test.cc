/*
 * Tests DownloadManager end to end against a copy of the shipped example repository. Each test
 * configures the manager and runs startDownload with a Recorder that captures events and
 * ContentNodes. It then checks the event sequence, the result code and the files left in the
 * download directory. Separate tests cover ContentNode's current-package rule and the platform
 * name table.
 */
#include "platform/zpkfetch/zpkfetch.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/testing/handmade_repository.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace ZLTAcquistion {
namespace {

// One onProgress call, compared field by field through the defaulted operator==.
struct Event {
  int event;
  std::string text;
  int status;
  bool operator==(const Event&) const = default;
};

// Lets gmock print mismatched events readably.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.event << ", \"" << e.text << "\", " << e.status << "}";
}

class Recorder : public AcquireCallbackIfc {
 public:
  void sendMessage(ContentNode node, bool last) override {
    nodes.push_back(node);
    lasts.push_back(last);
  }
  void onProgress(int event, std::string text, int status) override {
    // Event 21 is kept apart because the number of transfer progress calls depends on timing;
    // everything else is recorded in order.
    if (event != 21) events.push_back({event, text, status});
    else progress.push_back(text);
  }
  // Event numbers only, for tests that check the sequence but not the texts.
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const Event& e : events) out.push_back(e.event);
    return out;
  }
  std::vector<std::string> textsOf(int event) const {
    std::vector<std::string> out;
    for (const Event& e : events) {
      if (e.event == event) out.push_back(e.text);
    }
    return out;
  }
  std::vector<Event> events;
  std::vector<std::string> progress;
  std::vector<ContentNode> nodes;
  std::vector<bool> lasts;
};

// A copy of the shipped example repository, a log (root) directory naming
// it, and a download directory below a path that does not exist yet.
class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The repository is copied into the work directory so that tests can alter its files without
    // touching the shipped one.
    fs::copy(std::string(std::getenv("QLPKI_PROGRAM_DIR")) + "/repository", repo(), fs::copy_options::recursive);
    nameRepository(repo());
    // Two levels below a directory that does not exist yet, so a download must create them.
    download_ = work_.path() + "/downloads/acq";
    manager_.setRootDir(work_.path() + "/logs");
    manager_.setTrustFile(updaterepo::testing::shippedTrustFile());
    manager_.setDownloadPath(download_);
    manager_.setMachineTypes({"7979"});
    manager_.setOperatingSystems({{kOSRHEL5, kArch32}});
  }
  std::string repo() const { return work_.path() + "/repo"; }
  void nameRepository(const std::string& location) {
    fs::create_directories(work_.path() + "/logs");
    // The location key startDownload needs, plus a 5-second connect timeout so an unreachable host
    // fails fast.
    work_.Write("logs/zltConnect.properties", "_ORX.SP_LOCATION_URL = " + location + "\nCONNECT_TIMEOUT = 5\n");
  }
  std::vector<std::string> downloaded() const {
    std::vector<std::string> names;
    // A directory that was never created counts as empty.
    if (!fs::exists(download_)) return names;
    for (const auto& e : fs::directory_iterator(download_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir work_{"zpkfetch"};
  std::string download_;
  DownloadManager manager_;
  Recorder rec_;
};

const char kPack[] = "orx_qlpk_lnx_ex100a-1.00_anyos";

TEST_F(DownloadManagerTest, UpdatePackOfAPlatformIsDownloadedThenFoundPresent) {
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  std::string item = std::string(kPack) + ":qlpk_7979_example.xml";
  // The expected size in KB is computed from the real file the same way the library rounds up.
  auto bytes = fs::file_size(repo() + "/packages/" + kPack + "/qlpk_7979_example.xml");
  std::string kb = std::to_string((bytes + 1023) / 1024);
  // Expected sequence: platform start, the catalogue notice, the catalogue read with 1 package,
  // then compare, missing, transfer start, transfer end, downloaded and download end.
  EXPECT_THAT(rec_.events,
              ElementsAre(Event{3, "7979:RHEL 5", 0}, Event{16, "Example repository of the simulated server 7979.\r\n", 0},
                          Event{4, "7979:RHEL 5:1", 0}, Event{0, item, 0}, Event{13, item, 0},
                          Event{20, item + ":" + kb, 0}, Event{22, "", 0}, Event{1, item, 0}, Event{14, "", 0}));
  // A 45 KB file arrives at once: at most the first piece and the end.
  ASSERT_FALSE(rec_.progress.empty());
  EXPECT_LE(rec_.progress.size(), 2u);
  EXPECT_EQ(rec_.progress.back(), item + ":" + kb + ":" + kb);
  ASSERT_EQ(rec_.nodes.size(), 1u);
  EXPECT_EQ(rec_.nodes[0].getMT(), "7979");
  EXPECT_EQ(rec_.nodes[0].getOS(), "RHEL 5");
  ASSERT_EQ(rec_.nodes[0].getPkgs().size(), 1u);
  EXPECT_EQ(rec_.nodes[0].getPkgs()[0].updateId, kPack);
  EXPECT_EQ(std::to_string(rec_.nodes[0].getPkgs()[0].size), kb);
  // The manager never sets a current package, so the node stays at -1.
  EXPECT_EQ(rec_.nodes[0].current, -1);
  EXPECT_EQ(downloaded(), std::vector<std::string>{"qlpk_7979_example.xml"});
  EXPECT_EQ(updaterepo::fileSha256(download_ + "/qlpk_7979_example.xml"),
            updaterepo::fileSha256(repo() + "/packages/" + kPack + "/qlpk_7979_example.xml"));

  Recorder again;
  ASSERT_EQ(manager_.startDownload(again), 0);
  // The second run finds the file already present: compare is followed by present and no transfer.
  EXPECT_THAT(again.codes(), ElementsAre(3, 16, 4, 0, 2, 14));
}

TEST_F(DownloadManagerTest, LatestTakesTheNewestUpdatesOfThePlatformAndListsHostedOnes) {
  manager_.setIsLatest(true);
  // Two platforms give two ContentNodes; kOSUndetermined is named "NONE" in the events.
  manager_.setOperatingSystems({{kOSRHEL5, kArch32}, {kOSUndetermined, kArch32}});
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  // The count 3 includes the hosted package, although the node only holds the two packages with
  // files.
  EXPECT_THAT(rec_.textsOf(4), ElementsAre("7979:RHEL 5:3", "7979:NONE:1"));
  std::vector<std::string> ids;
  for (const _PACKAGEDATA& p : rec_.nodes.at(0).getPkgs()) ids.push_back(p.updateId);
  // The hosted package counts but has no record; 1.01 is superseded by 1.02.
  EXPECT_THAT(ids, ElementsAre("orx_dd_nic_2.3.1_rhel5_32-64", "orx_fw_sysboard_7979-1.02_anyos"));
  EXPECT_THAT(rec_.textsOf(17), ElementsAre("orx_dd_raid_vendor_5.1_rhel5;http://downloads.raid-vendor.example/"
                                            "drivers/raid-5.1-rhel5.tgz"));
  EXPECT_EQ(rec_.nodes.at(1).getPkgs().at(0).updateId, "orx_utl_diag_1.10_anyos");
  EXPECT_THAT(downloaded(), Contains("orx_fw_sysboard_7979-1.02_anyos.bin"));
  EXPECT_THAT(downloaded(), Not(Contains("orx_fw_sysboard_7979-1.01_anyos.bin")));
  // 150,115 bytes rounded up: (150,115 + 1023) / 1024 = 147.
  EXPECT_EQ(rec_.nodes.at(0).getPkgs().at(1).size, 147);  // 150,000 + 115 bytes
}

TEST_F(DownloadManagerTest, UpdateIdsWithLatestFollowTheSupersedeChainAcrossCatalogues) {
  manager_.setFixIds({"orx_utl_qlpki_2.01_rhel5_32-64", "orx_utl_gkp_0102_7979_rhel5_64", "no_such_id"});
  manager_.setIsLatest(true);
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  // The update-id path sends no platform-start event.
  EXPECT_THAT(rec_.codes(), Not(Contains(3)));
  std::vector<std::string> ids;
  for (const _PACKAGEDATA& p : rec_.nodes.at(0).getPkgs()) ids.push_back(p.updateId);
  // 2.01 is replaced by the end of its supersede chain; the gkp id has no successor and stays
  // itself, and "no_such_id" is skipped.
  EXPECT_THAT(ids, ElementsAre("orx_utl_qlpki_4.01.10_rhel5_32-64", "orx_utl_gkp_0102_7979_rhel5_64"));

  Recorder exact;
  manager_.setIsLatest(false);
  manager_.setFixIds({"orx_utl_qlpki_2.01_rhel5_32-64"});
  ASSERT_EQ(manager_.startDownload(exact), 0);
  EXPECT_EQ(exact.nodes.at(0).getPkgs().at(0).updateId, "orx_utl_qlpki_2.01_rhel5_32-64");
  Recorder none;
  manager_.setFixIds({"no_such_id"});
  // An id that matches nothing alone makes the whole run 4.
  EXPECT_EQ(manager_.startDownload(none), kAcquireContentNotFound);
}

TEST_F(DownloadManagerTest, ReportTellsLocalAndRemoteFilesAndDownloadsNothing) {
  manager_.setIsLatest(true);
  manager_.setIsReport(true);
  fs::create_directories(download_);
  // One descriptor is placed in advance, so exactly one of the four files is reported present.
  fs::copy(repo() + "/packages/orx_dd_nic_2.3.1_rhel5_32-64/orx_dd_nic_2.3.1_rhel5_32-64.xml", download_);
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  // Report events only: start, notice, catalogue read, one event per file, the hosted package
  // notice and the report end.
  EXPECT_THAT(rec_.codes(), ElementsAre(6, 16, 7, 9, 8, 9, 9, 17, 15));
  // Only the pre-placed file exists afterwards, so a report downloads nothing.
  EXPECT_EQ(downloaded().size(), 1u);
}

TEST_F(DownloadManagerTest, MetadataOnlyFetchesTheDescriptors) {
  manager_.setIsLatest(true);
  manager_.setIncludeData(false);
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  // Only the ".xml" descriptors of the two packages with files arrive.
  EXPECT_THAT(downloaded(), ElementsAre("orx_dd_nic_2.3.1_rhel5_32-64.xml", "orx_fw_sysboard_7979-1.02_anyos.xml"));
}

TEST_F(DownloadManagerTest, ACorruptedFileIsAnErrorAndNothingStaysUnderItsName) {
  // One appended byte makes the repository copy differ from the signed catalogue.
  std::ofstream(repo() + "/packages/" + kPack + "/qlpk_7979_example.xml", std::ios::app) << " ";
  EXPECT_EQ(manager_.startDownload(rec_), kAcquireDownloadFailed);
  ASSERT_FALSE(rec_.textsOf(5).empty());
  EXPECT_THAT(rec_.textsOf(5)[0], HasSubstr("qlpk_7979_example.xml"));
  // The error is the last event, so no end event follows a failed file.
  EXPECT_EQ(rec_.events.back().status, kAcquireDownloadFailed);
  EXPECT_TRUE(downloaded().empty());
}

TEST_F(DownloadManagerTest, ResultsForMissingContentAndUnusableRepositories) {
  manager_.setMachineTypes({"1234"});
  // The catalogue-read event for an unknown machine type carries a count of 0.
  EXPECT_EQ(manager_.startDownload(rec_), kAcquireNoApplicableUpdate);
  EXPECT_THAT(rec_.textsOf(4), ElementsAre("1234:RHEL 5:0"));

  manager_.setMachineTypes({});
  Recorder empty;
  EXPECT_EQ(manager_.startDownload(empty), kAcquireInvalidCommandLine);

  manager_.setMachineTypes({"7979"});
  // Port 1 on localhost refuses connections, so the repository cannot be opened.
  nameRepository("http://127.0.0.1:1/repo");
  Recorder unreachable;
  EXPECT_EQ(manager_.startDownload(unreachable), kAcquireUnreachable);
  // The failure comes before any platform event, so kError is the first event.
  EXPECT_EQ(unreachable.events.at(0).event, 5);

  // The properties file no longer names a repository.
  work_.Write("logs/zltConnect.properties", "OTHER = 1\n");
  Recorder unnamed;
  EXPECT_EQ(manager_.startDownload(unnamed), kAcquireUnreachable);

  nameRepository(repo());
  // A catalogue naming a path outside the repository is rejected with 5 before any file is
  // written.
  std::ofstream(repo() + "/catalogue/7979.cat", std::ios::app) << "package ../../etc\n";
  Recorder unsafe;
  EXPECT_EQ(manager_.startDownload(unsafe), kAcquireDownloadFailed);
  EXPECT_TRUE(downloaded().empty());
}

TEST_F(DownloadManagerTest, PreviewCredentialsAddThePreviewAreaWhoseUpdatesSupersede) {
  manager_.setIsLatest(true);
  manager_.setPreviewUser("tester");
  manager_.setPreviewPassword("secret");
  ASSERT_EQ(manager_.startDownload(rec_), 0);
  std::vector<std::string> ids;
  for (const _PACKAGEDATA& p : rec_.nodes.at(0).getPkgs()) ids.push_back(p.updateId);
  // The preview area's 1.03 supersedes the main area's 1.02.
  EXPECT_THAT(ids, ElementsAre("orx_dd_nic_2.3.1_rhel5_32-64", "orx_fw_sysboard_7979-1.03_preview"));
}

TEST(ContentNodeTest, StatusChangesOnlyTheCurrentPackage) {
  ContentNode node("7979", "RHEL 5", {{"c", "a", 10, 0, ""}, {"c", "b", 20, 0, ""}});
  // With current still -1 this changes nothing.
  node.setStatus("ignored");
  node.current = 1;
  node.setStatus("Done");
  node.setAcquiredSize();
  // An index past the end is ignored as well.
  node.current = 5;
  node.setAcquiredSize(3);
  EXPECT_EQ(node.getPkgs()[0].status, "");
  EXPECT_EQ(node.getPkgs()[1].status, "Done");
  EXPECT_EQ(node.getPkgs()[1].acquiredSize, 20);
  // total is fixed at construction and is not changed by the setters.
  EXPECT_EQ(node.total, 2);
}

TEST(PlatformNameTest, NamesByOsAndArchitecture) {
  EXPECT_EQ(getPlatformName(203, 1), "RHEL 5");
  EXPECT_EQ(getPlatformName(203, 2), "RHEL 5 x64");
  EXPECT_EQ(getPlatformName(102, 2), "Windows 2000");
  EXPECT_EQ(getPlatformName(0, 1), "NONE");
  EXPECT_EQ(getPlatformName(999, 1), "ALL");
  // An unknown OS or architecture gives an empty name.
  EXPECT_EQ(getPlatformName(204, 1), "");
  EXPECT_EQ(getPlatformName(203, 0), "");
}

}  // namespace
}  // namespace ZLTAcquistion
