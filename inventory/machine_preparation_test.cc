/*
 * Tests of InitializeZPK and of the instance-copy callback. The fixture's fake platform counts
 * SMBIOS loads and records crash directories, takes a settable priority error and serves fake
 * machine data, so each test can tell which steps ran and in what order. kGraph lists the seven
 * namespaces that a complete preparation creates.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/testing/temp_dir.h"
#include "inventory/testing/inventory_fixture.h"
#include "platform/zpksmbios/smbios.h"

namespace {

using Preparation = InventoryFixture;

const char* const kGraph[] = {"unionRepository", "union", "container", "providerRepository",
                              "provider", "cmpiProviderRepository", "cmpiProvider"};

TEST_F(Preparation, BuildsTheGraphAndCopiesSchemaAndProducts) {
  // The stale content shows that the config file is replaced, not appended to.
  work.Write("lsi_mr.conf", "stale content that must go\nand more\n");
  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_EQ(smbiosLoads, 1);
  EXPECT_EQ(crashDirs, std::vector<std::string>{logDir});
  for (const char* name : kGraph) EXPECT_NE(controller->GetNamespace(name), nullptr) << name;
  EXPECT_EQ(controller->GetNamespace("no such namespace"), nullptr);

  std::string dir = work.path() + "/lsi_mir";
  EXPECT_EQ(ReadFile(work.path() + "/lsi_mr.conf"), "DATA_DIR=" + dir + "\nLIBRARY_DIR=" + dir);

  auto container = controller->GetNamespace("container");
  EXPECT_NE(container->FindClass("ORXSG_FirmwareIdentity"), nullptr);  // the schema
  // Preparation copies only the product instances. The schema class exists in the container but
  // has no instances yet.
  EXPECT_EQ(PropertyTexts(container, "ORXSG_ZPKProduct", "Name"),
            (std::vector<std::string>{"ZPK Core", "ZPK Providers"}));
  EXPECT_TRUE(PropertyTexts(container, "ORXSG_FirmwareIdentity", "Name").empty());
  EXPECT_TRUE(Logged("Copying Schema..."));
  EXPECT_TRUE(Logged("EnumerateInstances Callback to copy instance to repository for: "));
}

TEST_F(Preparation, PriorityFailureStopsBeforeEverythingElse) {
  // EPERM makes the priority step return non-zero.
  priorityError = EPERM;
  auto controller = NewController();
  EXPECT_FALSE(controller->InitializeZPK());
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, UIMessage::kFinishedWithErrors);
  EXPECT_EQ(posts[0].code, 20);
  EXPECT_TRUE(Logged("[1] InventoryController::InitializeZPK(): Couldn't set priority. Error " +
                     std::to_string(EPERM) + "."));
  // The SMBIOS load has run, but nothing after the priority step has: no crash directory, no
  // config file and no namespace.
  EXPECT_EQ(smbiosLoads, 1);  // the tables are read first
  EXPECT_TRUE(crashDirs.empty());
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/lsi_mr.conf"));
  EXPECT_EQ(controller->GetNamespace("union"), nullptr);
}

TEST_F(Preparation, MachineWithoutProviderDataBuildsTheGraphAndReportsTheMissingProducts) {
  // Without the product class the graph is still built in full, but the product copy throws,
  // giving one post and the preparation-failure log line.
  FakeMachineData() = EmptyMachine();  // no classes at all, so no ORXSG_ZPKProduct
  auto controller = NewController();
  EXPECT_FALSE(controller->InitializeZPK());
  for (const char* name : kGraph) EXPECT_NE(controller->GetNamespace(name), nullptr) << name;
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, UIMessage::kFinishedWithErrors);
  EXPECT_EQ(posts[0].code, 20);
  EXPECT_TRUE(Logged("[0] InventoryController::InitializeZPK(): Failed preparing the machine."));
}

TEST_F(Preparation, RealSmbiosLoadIsHarmlessWithoutTables) {
  auto controller = NewController();
  // The real SMBIOS load runs while the other two steps are stubbed, and preparation must still
  // succeed on a machine without tables.
  InventoryController::Platform platform = {[] { (void)NORXZPK20::smBiosLoadOnce(); },
                                            [] { return 0; }, [](const std::string&) {}};
  controller->setPlatform(platform);
  EXPECT_TRUE(controller->InitializeZPK());
}

TEST(AddInstanceCallback, CopiesAndAlwaysGoesOn) {
  auto source = LoadExampleMachine();
  auto target = EmptyMachine();
  TAddInstanceToOutputRepositoryNamespace copy(target);
  std::vector<bool> results;
  source->EnumerateInstances(
      "ORXSG_DriverIdentity",
      [&](const std::shared_ptr<NORXZPK20::ICIMInstance>& i) {
        results.push_back(copy(i));
        return true;
      },
      NORXZPK20::kCIMEnumDeep);
  // Every call returns true whatever the copy outcome; the source holds four instances of this
  // class, so there are four results.
  EXPECT_EQ(results, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(PropertyTexts(target, "ORXSG_DriverIdentity", "Name"),
            (std::vector<std::string>{"netdrv", "stordrv", "gbedrv", "megasas"}));
}

}  // namespace
