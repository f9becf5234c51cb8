/*
 * Fixture tests of GatherSystemInfo and EnumerateClassInstances over fake machine data. Each test
 * first edits the fake instances, then builds a controller, runs InitializeZPK and reads the
 * results back through config, the UI posts and the log. The cases cover live providers, an
 * exported inventory file that is used instead of changed live data, an unreadable file, facts
 * that fail one at a time, and class lookups that miss in one or both provider families.
 */
#include <gtest/gtest.h>

#include "inventory/system_info.h"
#include "inventory/testing/inventory_fixture.h"
#include "platform/zpkcore/cim_instance.h"

namespace {

using NORXZPK20::ICIMInstance;
using NORXZPK20::TCIMValue;
using MachineFacts = InventoryFixture;

// Writes the same value into the property of every instance of the class, subclasses included
// through the deep enumeration. Returning true keeps the enumeration going.
void SetOnEvery(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns, const std::string& className,
                const std::string& property, TCIMValue value) {
  ns->EnumerateInstances(
      className,
      [&](const std::shared_ptr<ICIMInstance>& i) {
        i->SetProperty(property, value);
        return true;
      },
      NORXZPK20::kCIMEnumDeep);
}

TEST_F(MachineFacts, FromTheLiveProviders) {
  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  ASSERT_TRUE(controller->GatherSystemInfo());
  // Type 36 matches no type group, so the id comes from the build text, which holds "Red Hat" and
  // "release 5". The architecture is 2 because the platform text contains "64".
  EXPECT_EQ(config->getOSId(), 203);        // Red Hat ... release 5.3
  EXPECT_EQ(config->getArchitecture(), 2);  // x86_64
  EXPECT_EQ(config->getNodeCount(), 1);
  EXPECT_EQ(config->getMachineType(), "7979");
  ASSERT_NE(config->getSystemInfo(), nullptr);
  EXPECT_EQ(config->getSystemInfo()->container, controller->GetNamespace("container"));
  EXPECT_EQ(config->getSystemInfo()->provider, controller->GetNamespace("provider"));
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(MachineFacts, FromAnExportedInventoryFileWithoutLiveData) {
  auto first = NewController();
  ASSERT_TRUE(first->InitializeZPK());
  ASSERT_TRUE(first->GatherSystemInfo());
  // The export goes into the log directory, where the second controller can import it.
  std::string exported = logDir + "machine.xml.gz";
  first->WriteXMLOutput(first->GetNamespace("container"), exported);
  ASSERT_TRUE(std::filesystem::exists(exported));

  // Another machine: different live facts, which must not be read.
  SetOnEvery(FakeMachineData(), "ORXSG_ComputerSystem", "MachineType", TCIMValue("8888"));
  // Live type 58 would give OS id 102 and the live machine type is now "8888", so getting 203 and
  // "7979" below proves that only the imported file was read.
  SetOnEvery(FakeMachineData(), "ORXSG_OperatingSystem", "OSType", TCIMValue(std::uint64_t{58}));
  SetEnv("QLPKI_INVFILE", exported);
  Configure({"compare"});
  auto second = NewController();
  ASSERT_TRUE(second->InitializeZPK());
  ASSERT_TRUE(second->GatherSystemInfo());
  EXPECT_EQ(config->getMachineType(), "7979");
  EXPECT_EQ(config->getOSId(), 203);
  EXPECT_EQ(config->getArchitecture(), 2);
  EXPECT_TRUE(Logged("Importing QLPKI_INVFILE " + exported));
}

TEST_F(MachineFacts, UnreadableInventoryFileEndsBeforeAnyFact) {
  SetEnv("QLPKI_INVFILE", work.path() + "/missing.xml");
  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(controller->GatherSystemInfo());
  // The import comes first: ReadXMLInput logs the missing file and rethrows, and GatherSystemInfo
  // prints, posts once and returns before setSystemInfo. That is why the machine type stays empty
  // and the system info stays null.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot Open QLPKI_INVFILE!!!  Check PATH!\n");
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].code, 20);
  EXPECT_EQ(config->getMachineType(), "");
  EXPECT_EQ(config->getSystemInfo(), nullptr);
  EXPECT_TRUE(Logged("InventoryController::ReadXMLInput():  File " + work.path() +
                     "/missing.xml not found."));
}

TEST_F(MachineFacts, EachFactFailsOnItsOwn) {
  // A second operating system: OS id and architecture fail, each with its
  // post; node count and machine type are still read.
  NORXZPK20::TCIMValue name("Second OS");
  // With a second ORXSG_OperatingSystem instance the lookup finds two, so the OS-id read and the
  // architecture read each post and throw, and each falls back to 0.
  auto os = FakeMachineData()->GetClass("ORXSG_OperatingSystem")->AllocateInstance();
  os->SetProperty("Name", name);
  os->SetProperty("CSName", TCIMValue("OTHER"));
  os->SetProperty("OSType", TCIMValue(std::uint64_t{36}));
  FakeMachineData()->ModifyInstance(os);
  // Two computer systems: the last one's node count wins.
  auto cs = FakeMachineData()->GetClass("ORXSG_ComputerSystem")->AllocateInstance();
  cs->SetProperty("Name", TCIMValue("NODE2"));
  cs->SetProperty("CreationClassName", TCIMValue("ORXSG_ComputerSystem"));
  // GetNumNodes overwrites its count for each computer system it visits, so the value from the
  // last enumerated instance, 2 here, is the one kept.
  cs->SetProperty("SystemNodes", TCIMValue(std::uint64_t{2}));
  FakeMachineData()->ModifyInstance(cs);

  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  // False because two facts failed, even though the node count and the machine type were still
  // read.
  EXPECT_FALSE(controller->GatherSystemInfo());
  std::vector<Post> posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].code, 20);
  EXPECT_EQ(posts[1].code, 20);
  EXPECT_EQ(config->getOSId(), 0);
  EXPECT_EQ(config->getArchitecture(), 0);
  EXPECT_EQ(config->getNodeCount(), 2);
  EXPECT_EQ(config->getMachineType(), "7979");
}

TEST_F(MachineFacts, UnknownOperatingSystemAndMissingMachineType) {
  // "Debian 12" contains neither "SUSE" nor "Red Hat", so type 36 maps to 0 and is logged at level
  // 0. A zero id alone does not count as a failure.
  SetOnEvery(FakeMachineData(), "ORXSG_OperatingSystem", "BuildID", TCIMValue("Debian 12"));
  // A null MachineType makes the machine-type read throw, so that fact takes its fallback, and
  // that failure is what makes GatherSystemInfo return false here.
  SetOnEvery(FakeMachineData(), "ORXSG_ComputerSystem", "MachineType", TCIMValue::Null(13));
  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  EXPECT_FALSE(controller->GatherSystemInfo());
  EXPECT_EQ(config->getOSId(), 0);
  EXPECT_TRUE(Logged("[0] Can't GetOperatingSystemType OSType = 36 BuildID= Debian 12"));
  EXPECT_EQ(config->getMachineType(), "NONE");  // the fallback "NONEINV", cut to four
  EXPECT_EQ(config->getArchitecture(), 2);
}

TEST_F(MachineFacts, OnlyAClassOfNeitherProviderFamilyIsAnError) {
  auto controller = NewController();
  ASSERT_TRUE(controller->InitializeZPK());
  const std::string cannot = "InventoryController::EnumerateClassInstances can't GetClass ";
  // Served by the plug-in providers, unknown to the CMPI ones: no error.
  controller->EnumerateClassInstances("ORXSG_OperatingSystem");
  EXPECT_FALSE(Logged("[0] " + cannot + "ORXSG_OperatingSystem")) << LogText();
  EXPECT_TRUE(Logged("[3] " + cannot + "ORXSG_OperatingSystem because ")) << LogText();
  EXPECT_TRUE(Logged("class ORXSG_OperatingSystem in namespace root/cimv2 (provider cmpi)\n")) << LogText();
  // Known to neither: two error lines.
  controller->EnumerateClassInstances("NoSuchClass");
  std::string log = LogText();
  std::string line = "[0] " + cannot + "NoSuchClass because";
  auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
}

}  // namespace
