// The query step on the example pack and on small packs: what each filter
// removes, the options and their return codes.

#include <gmock/gmock.h>

#include <filesystem>

#include "framework/ui_message.h"
#include "inventory/system_info.h"
#include "inventory/testing/query_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Ids = std::vector<std::string>;

// The three UEFI ids form one supersede chain in the example pack. Including two of them ends the
// query with 80. Including kUefi114 alone keeps it in kUefi116's place.
const char kUefi116[] = "orx_fw_uefi_gge146a-1.16_linux_32-64";
const char kUefi114[] = "orx_fw_uefi_gge144a-1.14_linux_32-64";
const char kUefi112[] = "orx_fw_uefi_gge143a-1.12_linux_32-64";
const char kImm[] = "orx_fw_imm_yuoo89a-1.42_linux_32-64";
// A plain query removes kNetdrv210 as a duplicate of kNetdrv220. It stays only where it is
// included and every other update is excluded.
const char kNetdrv220[] = "orx_dd_netdrv-2.2.0_rhel5_32-64";
const char kNetdrv210[] = "orx_dd_netdrv-2.1.0_rhel5_32-64";

// What a plain compare keeps of the example pack, in pack order.
const Ids kExampleKept = {kUefi116,
                          "orx_fw_nic_bcm527-5.2.7_linux_32-64",
                          "orx_fw_nicrom_bcm521-5.2.1_linux_32-64",
                          kImm,
                          "orx_fw_dsa_dsyta2x-3.50_linux_32-64",
                          "orx_fw_raid_fw1102-11.0.2_linux_32-64",
                          kNetdrv220,
                          "orx_dd_stordrv-3.0.4-2_rhel5_32-64",
                          "orx_dd_sasraid-4.10_rhel5_32-64",
                          "orx_dd_gbeadapter-1.9.0_rhel5_32-64"};

// Each query runs on a fresh copy of the example pack, placed in the fixture's work directory.
class ExamplePackQuery : public QueryFixture {
 protected:
  std::string ExamplePack() {
    std::string dir = work.path() + "/example";
    std::filesystem::create_directories(dir);
    // overwrite_existing lets each call copy the pack again over the previous copy, so every query
    // in a loop starts from the unchanged file. Without it, the second call would throw
    // std::filesystem::filesystem_error because the file already exists.
    std::filesystem::copy_file(ExamplePackPath(), dir + "/qlpk_7979_example.xml",
                               std::filesystem::copy_options::overwrite_existing);
    return dir;
  }
};

TEST_F(ExamplePackQuery, EveryFilterRemovesItsUpdates) {
  ASSERT_EQ(Query({}, ExamplePack()), 0) << LogText();
  // Remaining lists the updates left in pack order, so an update that moves or goes missing fails
  // this check.
  EXPECT_THAT(Remaining(), ElementsAreArray(kExampleKept));

  std::string log = LogText();
  // Each line only has to appear somewhere in the log. The shorter "removed" lines are prefixes of
  // the full removal message.
  for (const char* line : {
           "Schema Version is 2.0",
           "QueryController::filter : orx_fw_uefi_kse120a-1.20_linux_32-64 removed from update list for it is not "
           "applicable for current machine-type/OS.",
           "QueryController::filter : orx_fw_esxi_emb40-4.0_vmware_64 removed",
           "QueryController::filter : orx_dd_netdrv-2.2.0_sles10_32-64 removed",
           "QueryController::filter : orx_dd_stordrv-3.1.0_rhel5_32 removed",
           "Using fuzzy OS match here. Specified OS is 203 and existing OS is 204",
           "QueryController::filterUpdateType : orx_fw_dsa_offline-3.50_anyos_32-64 removed from update list for "
           "its type is not equal to 1(firmware) or 3(dirver).",
           "QueryController::filterDriverFiles : orx_fw_dsa_dsyta1x-3.45_linux_32-64 removed from update list for "
           "it is superseded by other updates.",
           "QueryController::filterDriverFiles : orx_dd_netdrv-2.1.0_rhel5_32-64 removed",
           "QueryController::filterDriverFiles : orx_dd_stordrv-3.0.4-1_rhel5_32-64 removed",
           "QueryController::filterDriverFiles : orx_dd_sasraid-4.08_rhel5_32-64 removed",
           "QueryController::parseExceptionsFile:  Parsed 1 exception(s) to filterDriverFiles!",
           "QueryController::removeDriverFileEntry : netdrv-#2.2.0 removed from orx_dd_netdrv-2.2.0_rhel5_32-64 for "
           "its corresponding driverFilesOS or driverFilesArc is not applicable for current machine-type/OS.",
       }) {
    EXPECT_THAT(log, HasSubstr(line));
  }
  // Only the entry for RHEL 5 on 64 bit is left, with its own classification.
  EXPECT_EQ(PropertyOf(kNetdrv220, "driverFiles"), "netdrv-#2.2.0");
  EXPECT_EQ(PropertyOf(kNetdrv220, "driverFilesOS"), "203");
  EXPECT_EQ(PropertyOf(kNetdrv220, "driverFilesOSArchitecture"), "2");
  EXPECT_EQ(PropertyOf(kNetdrv220, "driverFilesClassification"), "2");
  EXPECT_EQ(PropertyOf(kImm, "updateSelection"), "never");

  std::vector<QueryPost> posts = TakePosts();
  // The single post is the exit-code message for the offline update that filterUpdateType dropped.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, UIMessage::kSetExitCode);
  EXPECT_EQ(posts[0].text, "\nWarning : offline update orx_fw_dsa_offline-3.50_anyos_32-64 detected, will not apply.\n");
}

TEST_F(ExamplePackQuery, OptionsAndTheirReturnCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    Ids kept;          // exactly these are left (checked when the code is 0)
    std::string post;  // one post holds this text ("" : not checked)
  };
  // These are the first six entries of kExampleKept, indexes 0 to 5. `drivers` takes the last
  // four, indexes 6 to 9, all of them "orx_dd_" ids.
  const Ids firmware = {kUefi116, "orx_fw_nic_bcm527-5.2.7_linux_32-64",
                        "orx_fw_nicrom_bcm521-5.2.1_linux_32-64", kImm,
                        "orx_fw_dsa_dsyta2x-3.50_linux_32-64", "orx_fw_raid_fw1102-11.0.2_linux_32-64"};
  const Ids drivers(kExampleKept.begin() + 6, kExampleKept.end());
  Ids middle = kExampleKept;
  // Including kUefi114 makes the chain keep it instead of kUefi116, at the same place, and leaves
  // every other update as it was.
  middle[0] = kUefi114;
  // Without the newest of a chain the next one is the newest.
  Ids excluded = middle;
  // Index 3 is kImm. Excluding kUefi116 as well leaves kUefi114 as the newest of its chain, so
  // `excluded` starts from `middle`.
  excluded.erase(excluded.begin() + 3);
  // Return codes seen here: 10 for -F with -D, 1 for an unknown id, 79 for an id both included and
  // excluded, 80 for two included ids in one chain.
  const Case cases[] = {
      {{"-F"}, 0, firmware, "offline update"},
      {{"-D"}, 0, drivers, ""},
      {{"-F", "-D"}, 10, {}, "-F (or --firmware) option and -D (or --drivers) option can not be specified at the same time"},
      {{"-i nosuch"}, 1, {}, "Update specified by update id nosuch can not be found.\n"},
      {{"-e nosuch"}, 1, {}, "Excluded update specified by update id nosuch can not be found.\n"},
      {{std::string("-i ") + kUefi114, std::string("-e ") + kUefi114}, 79, {}, ""},
      {{std::string("-i ") + kUefi116 + "," + kUefi112}, 80, {}, ""},
      {{std::string("-i ") + kUefi114}, 0, middle, ""},
      {{std::string("--include=") + kNetdrv210, "--exclude=all"}, 0, {kNetdrv210}, ""},
      {{std::string("-e ") + kImm + "," + kUefi116}, 0, excluded, ""},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.args);
    // ExamplePack copies the pack again on each pass, so no case sees what an earlier query wrote.
    EXPECT_EQ(Query(c.args, ExamplePack()), c.code) << what << LogText();
    if (c.code == 0) {
      EXPECT_THAT(Remaining(), ElementsAreArray(c.kept)) << what;
    }
    if (!c.post.empty()) {
      bool posted = false;
      // One matching post among any number is enough.
      for (const QueryPost& p : TakePosts()) posted = posted || p.text.find(c.post) != std::string::npos;
      EXPECT_TRUE(posted) << what;
    }
  }
  // These messages come from the 79 and 80 cases earlier in the loop, so the log checked here
  // spans every query of this test.
  EXPECT_THAT(LogText(), HasSubstr("Error:FixID excluded is included already," + std::string(kUefi114) + " "));
  EXPECT_THAT(LogText(), HasSubstr("Error:more than one update in supersede chain are marked 'included',"));
}

}  // namespace
