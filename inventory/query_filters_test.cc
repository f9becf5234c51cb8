// The applicability and option filters on small packs.

#include <gmock/gmock.h>

#include <filesystem>

#include "framework/ui_message.h"
#include "inventory/system_info.h"
#include "inventory/testing/query_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Ids = std::vector<std::string>;

// Builds an update whose category equals its id and whose three ordered lists are taken exactly as
// given, entry i of each forming one combination.
UpdateSpec Update(const std::string& id, int type, std::vector<std::string> machineTypes,
                  std::vector<std::string> oses, std::vector<std::string> arches) {
  UpdateSpec u;
  u.id = id;
  u.type = type;
  u.category = id;
  u.machineTypes = std::move(machineTypes);
  u.oses = std::move(oses);
  u.arches = std::move(arches);
  return u;
}

using QueryFilters = QueryFixture;

// Each case loads one update into a fresh configuration and runs filter for architecture 2. -L
// sets --latest, which turns the fuzzy firmware OS match off.
TEST_F(QueryFilters, MachineTypeOsAndArchitecture) {
  struct Case {
    UpdateSpec update;
    std::string machineType;
    std::uint16_t os;
    bool latest;
    bool applies;
  };
  // fw_sles9 is firmware listing 205; 205 and 203 both lie in 201..206, so it stays unless -L is
  // given. fw_pairs fails because entry 0 pairs 7979 with OS 206 and entry 1 pairs OS 203 with
  // 8888. fw_short has one architecture, so only entry 0 (8888) is compared. For 0435 the given OS
  // 201 is replaced by 203 and 206, so only the list holding 206 matches.
  const Case cases[] = {
      {Update("fw_sles9", 1, {"7979"}, {"205"}, {"2"}), "7979", 203, false, true},   // fuzzy Linux firmware
      {Update("fw_sles9", 1, {"7979"}, {"205"}, {"2"}), "7979", 203, true, false},   // not with --latest
      {Update("fw_sles11", 1, {"7979"}, {"207"}, {"2"}), "7979", 203, false, false}, // 207 is outside
      {Update("dd_sles9", 3, {"7979"}, {"205"}, {"2"}), "7979", 203, false, false},  // drivers match exactly
      {Update("fw_esx", 3, {"7979"}, {"1"}, {"2"}), "7979", 302, false, true},       // 1 stands for 302
      {Update("fw_32", 1, {"7979"}, {"203"}, {"1"}), "7979", 203, false, false},
      {Update("fw_mt", 1, {"79790"}, {"203"}, {"2"}), "7979", 203, false, false},
      // Entry i of the three lists go together, up to the shortest list.
      {Update("fw_pairs", 3, {"7979", "8888"}, {"206", "203"}, {"2", "2"}), "7979", 203, false, false},
      {Update("fw_short", 3, {"8888", "7979"}, {"203", "203"}, {"2"}), "7979", 203, false, false},
      {Update("fw_two_os", 3, {"0435", "0435"}, {"206", "201"}, {"2", "2"}), "0435", 201, false, true},
      {Update("fw_two_os", 3, {"0435"}, {"201"}, {"2"}), "0435", 201, false, false},
  };
  for (const Case& c : cases) {
    Configure(c.latest ? std::vector<std::string>{"-L"} : std::vector<std::string>{}, WritePack({c.update}));
    // The option must reach the query even where the validator found nothing.
    query->readQueryOptions();
    // The pack is loaded and filter is called directly, so Remaining counts what filter alone
    // left.
    query->loadUpdateFiles({work.path() + "/pack/qlpk_test.xml"}, false);
    ASSERT_TRUE(query->filter(c.machineType, c.os, 2));
    EXPECT_EQ(Remaining().size(), c.applies ? 1u : 0u) << c.update.id << " on " << c.machineType << "/" << c.os;
  }
  // An empty machine type fails before any update is examined, and the error line is logged.
  EXPECT_FALSE(query->filter("", 203, 2));
  EXPECT_TRUE(Logged("Error: machineType cannot be empty!"));
}

// Without QLPKI_BOOTABLE the names are never read. Both updates then go through the ordinary OS
// match and the query returns 76, as it does when nothing applies. With the variable set, fw_esxi
// matches on machine type alone. fw_exact, whose name equals the pattern, falls back to the OS
// match and is removed.
TEST_F(QueryFilters, VmwareEsxiInTheBootableEnvironment) {
  UpdateSpec esxi = Update("fw_esxi", 1, {"7979"}, {"1"}, {"2"});
  esxi.name = "VMware ESXi 4.0 Embedded";
  UpdateSpec exact = Update("fw_exact", 1, {"7979"}, {"1"}, {"2"});
  exact.name = "VMware ESXi";  // the pattern must be strictly shorter than the name
  EXPECT_EQ(Query({}, WritePack({esxi, exact})), 76);
  SetEnv("QLPKI_BOOTABLE", "1");
  EXPECT_EQ(Query({}, WritePack({esxi, exact})), 0);
  EXPECT_THAT(Remaining(), ElementsAre("fw_esxi"));
  EXPECT_TRUE(Logged("QueryController::matchOrderedList()::machine type support for VMware3i package"));
}

// The offline update is gone after every query. The warning is posted by default and with -F, but
// not with -D, whose check returns before the offline test.
TEST_F(QueryFilters, OfflineUpdatesAreRemovedWithTheirWarningUnlessDriversOnly) {
  UpdateSpec offline = Update("fw_offline", 2, {"7979"}, {"203"}, {"2"});
  UpdateSpec firmware = Update("fw_1", 1, {"7979"}, {"203"}, {"2"});
  for (const auto& [args, warned] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, true}, {{"-F"}, true}, {{"-D"}, false}}) {
    Query(args, WritePack({offline, firmware}));
    bool posted = false;
    for (const QueryPost& p : TakePosts()) posted = posted || p.text.find("offline update fw_offline") != std::string::npos;
    EXPECT_EQ(posted, warned) << ::testing::PrintToString(args);
    EXPECT_EQ(PropertyOf("fw_offline", "type"), "<no such update>");
  }
}

// An id not in the pack is loaded from <id>.xml in the pack directory, and the loaded update joins
// the remaining list.
TEST_F(QueryFilters, IncludeLoadsIdsFromTheLocalDirectoryButNeverOutsideIt) {
  std::string pack = WritePack({Update("fw_1", 1, {"7979"}, {"203"}, {"2"})});
  UpdateSpec extra = Update("fw_extra", 1, {"7979"}, {"203"}, {"2"});
  WriteFile("pack/fw_extra.xml", CimDocument(UpdateInstanceXml(extra)));
  ASSERT_EQ(Query({"-i fw_extra"}, pack), 0) << LogText();
  EXPECT_THAT(Remaining(), ElementsAre("fw_1", "fw_extra"));
  // Loaded that way, the update carries no included mark.
  EXPECT_FALSE(query->isIncluded("fw_extra"));

  // An update file beside the pack directory must not be reachable by an id.
  WriteFile("outside.xml", CimDocument(UpdateInstanceXml(Update("outside", 1, {"7979"}, {"203"}, {"2"}))));
  // Each id either holds a separator or contains "..". isSafeUpdateId rejects it without touching
  // the file system, so the query returns 1 and logs the id as not found.
  for (const std::string& id : {std::string("../outside"), pack + "/../outside", std::string("a\\b"),
                                std::string("x..y")}) {
    EXPECT_EQ(Query({"--include=" + id}, pack), 1) << id;
    EXPECT_THAT(Remaining(), ElementsAre("fw_1")) << id;
    EXPECT_TRUE(Logged("Update specified by update id " + id + " can not be found.\n"));
  }
}

// fw_other does not fit machine type 7979's lists and is removed by filter, yet excluding it alone
// succeeds. Combined with -i, it is absent from the rebuilt table, so exclusion fails with 1.
TEST_F(QueryFilters, ExcludeAfterTheApplicabilityFilter) {
  std::string pack = WritePack({Update("fw_1", 1, {"7979"}, {"203"}, {"2"}), Update("fw_other", 1, {"8888"}, {"203"}, {"2"})});
  // Without an include list the id of a removed update is still known.
  EXPECT_EQ(Query({"-e fw_other"}, pack), 0);
  EXPECT_THAT(Remaining(), ElementsAre("fw_1"));
  // The include filter rebuilds the table from what is left.
  EXPECT_EQ(Query({"-i fw_1", "-e fw_other"}, pack), 1);
}

TEST_F(QueryFilters, NewTurnsNeverIntoAuto) {
  UpdateSpec never = Update("fw_1", 1, {"7979"}, {"203"}, {"2"});
  never.selection = "Never";
  UpdateSpec always = Update("fw_2", 1, {"7979"}, {"203"}, {"2"});
  always.selection = "always";
  std::string pack = WritePack({never, always});
  ASSERT_EQ(Query({"--new"}, pack), 0);
  EXPECT_EQ(PropertyOf("fw_1", "updateSelection"), "auto");
  EXPECT_EQ(PropertyOf("fw_2", "updateSelection"), "always");
  ASSERT_EQ(Query({}, pack), 0);
  EXPECT_EQ(PropertyOf("fw_1", "updateSelection"), "Never");
}

// Every option given without a value makes the query return 10 and log its own line. All of them
// except -o also post exactly one message.
TEST_F(QueryFilters, OptionsWithoutValues) {
  std::string pack = WritePack({Update("fw_1", 1, {"7979"}, {"203"}, {"2"})});
  const struct {
    const char* option;
    const char* log;
    const char* post;  // "" : nothing posted
  } cases[] = {
      {"-i", "-i or --included is specified with no values.", "-i (or --included) option is specified, but no update-id given"},
      {"-e", "-e or --excluded is specfied with no values.", "-e (or --exclusive) option is specified, but no update-id given"},
      {"-s", "-s or --select is specfied with no values.", "-s (or --select) option is specified, but no update-id given"},
      {"-o", "-o or --os is specfied with no values.", ""},
      {"-f", "-f or --force is specfied with no values.", "-f (or --force) option is specified, but no update-id given"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Query({c.option}, pack), 10) << c.option;
    EXPECT_TRUE(Logged(c.log)) << c.option;
    std::vector<QueryPost> posts = TakePosts();
    if (*c.post == '\0') {
      EXPECT_THAT(posts, IsEmpty()) << c.option;
    } else {
      ASSERT_EQ(posts.size(), 1u) << c.option;
      EXPECT_EQ(posts[0].text, c.post);
    }
  }
  // "-i" is taken before "--include".
  EXPECT_EQ(Query({"-i fw_1", "--include=nosuch"}, pack), 0);
}

// With OS 304 configured, the query logs the VMware change, and fw_esx, whose listed OS 1 reads as
// 302, still applies. So matching used 302, since the fuzzy rule covers only 201..206 and fw_esx
// needs an exact OS match.
TEST_F(QueryFilters, StartPostsTheResultAfterTheQuery) {
  std::string pack = WritePack({Update("fw_esx", 1, {"7979"}, {"1"}, {"2"})});
  Configure({}, pack);
  config->setOSId(304);
  config->setSystemInfo(SystemInfo::Create(container, nullptr));
  EXPECT_EQ(query->Start(), 0);
  std::vector<QueryPost> posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].text, "Querying Updates ");
  EXPECT_EQ(posts[1].kind, UIMessage::kFinished);
  EXPECT_EQ(posts[1].text, "done");
  EXPECT_TRUE(Logged("Found OS type from Configuration Model: 304"));
  EXPECT_TRUE(Logged("Changing OS type for VMWare."));

  // The only update targets machine type 8888, so none is left. Start returns 76 and posts
  // kFinishedWithErrors carrying the same code.
  Configure({}, WritePack({Update("fw_other", 1, {"8888"}, {"203"}, {"2"})}));
  config->setSystemInfo(SystemInfo::Create(container, nullptr));
  EXPECT_EQ(query->Start(), 76);
  posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].kind, UIMessage::kFinishedWithErrors);
  EXPECT_EQ(posts[1].text, "failed\n");
  EXPECT_EQ(posts[1].code, 76);
}

}  // namespace
