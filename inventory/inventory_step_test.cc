/*
 * Drives InventoryController::Start against the fixture's simulated machine and working directory,
 * checking the posts it sends, the class list it builds, the container contents and the export
 * files. Most tests prepare a controller as start-up does, drain the start-up posts and then call
 * Start, so the posts seen belong to the step alone. Environment variables, arguments, templates
 * and fake machine data are set before preparation, because preparation and the machine facts read
 * them. Later tests call WriteXMLOutput directly to check that exports are whole, have mode 0644
 * and never go through links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "inventory/system_info.h"
#include "inventory/testing/inventory_fixture.h"
#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkxmlparse/namespace_populator.h"

namespace {

using NORXZPK20::TCIMValue;
using Names = std::vector<std::string>;

class InventoryStep : public InventoryFixture {
 protected:
  // Prepares the machine and reads its facts, as the start-up does.
  std::unique_ptr<InventoryController> Prepared() {
    // Both results are expected true; the posts they send are taken away so each test sees only
    // Start's posts.
    auto controller = NewController();
    EXPECT_TRUE(controller->InitializeZPK());
    EXPECT_TRUE(controller->GatherSystemInfo());
    TakePosts();
    return controller;
  }
  // Formats each post as kind:text:code; in these tests kind 0 is a printed text, 4 a plain finish
  // and 6 a finish with errors.
  static Names Kinds(const std::vector<Post>& posts) {
    Names kinds;
    for (const Post& p : posts) kinds.push_back(std::to_string(p.kind) + ":" + p.text + ":" +
                                                std::to_string(p.code));
    return kinds;
  }
  // Changes every ORXSG_ComputerSystem instance of the fake machine; call it before Prepared so
  // GatherSystemInfo reads the new type and node count.
  void SetMachine(const std::string& machineType, std::uint64_t nodes) {
    FakeMachineData()->EnumerateInstances(
        "ORXSG_ComputerSystem",
        [&](const std::shared_ptr<NORXZPK20::ICIMInstance>& i) {
          i->SetProperty("MachineType", TCIMValue(machineType));
          i->SetProperty("SystemNodes", TCIMValue(nodes));
          // Returning true lets the enumeration reach every instance.
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  }
};

TEST_F(InventoryStep, InventoriesTheTemplateClassesIntoTheContainer) {
  ShipTemplates();
  auto controller = Prepared();
  SystemInfo* atStartUp = config->getSystemInfo();
  EXPECT_EQ(controller->Start(), 0);
  EXPECT_EQ(Kinds(TakePosts()), (Names{"0:Gathering Inventory :0", "4: done:0"}));
  // The class order follows the shipped templates, each class listed once.
  EXPECT_EQ(controller->getClasses(),
            (Names{"ORXSG_PCIDevice", "ORXSG_ElementSoftwareIdentity", "ORXSG_DriverIdentity",
                   "ORXSG_FirmwareIdentity"}));
  auto container = controller->GetNamespace("container");
  // Four driver, five firmware and four PCI instances of the simulated machine reached the
  // container.
  EXPECT_EQ(PropertyTexts(container, "ORXSG_DriverIdentity", "Name"), (Names{"netdrv", "stordrv", "gbedrv", "megasas"}));
  EXPECT_EQ(PropertyTexts(container, "ORXSG_FirmwareIdentity", "Name").size(), 5u);
  EXPECT_EQ(PropertyTexts(container, "ORXSG_PCIDevice", "Name").size(), 4u);
  ASSERT_NE(config->getSystemInfo(), nullptr);
  EXPECT_NE(config->getSystemInfo(), atStartUp);  // a new record replaces the old one
  EXPECT_EQ(config->getSystemInfo()->container, container);
}

TEST_F(InventoryStep, EnvironmentClassesComeFirstAndOneClassIsEnumerated) {
  // No template names a class: the one class from the environment is still
  // inventoried, since an update reading it would otherwise look undetected.
  std::filesystem::create_directory(work.path() + "/assoc_templates");
  // A template that names no class, so the list can only come from the environment.
  work.Write("assoc_templates/plain.qlt", "[values]\nAName: U(Name)\n");
  SetEnv("QLPKI_ADDITIONAL_CLASSES", "ORXSG_DriverIdentity");
  auto controller = Prepared();
  controller->Start();
  EXPECT_EQ(controller->getClasses(), Names{"ORXSG_DriverIdentity"});
  EXPECT_EQ(PropertyTexts(controller->GetNamespace("container"), "ORXSG_DriverIdentity", "Name"),
            (Names{"netdrv", "stordrv", "gbedrv", "megasas"}));

  // Fields are taken as they are, doubles and empty names included.
  ShipTemplates();
  SetEnv("QLPKI_ADDITIONAL_CLASSES", "ORXSG_FirmwareIdentity,,ORXSG_FirmwareIdentity");
  controller->Start();
  // The environment fields come first as given; the templates then add their classes, without
  // adding ORXSG_FirmwareIdentity again.
  EXPECT_EQ(controller->getClasses(),
            (Names{"ORXSG_FirmwareIdentity", "", "ORXSG_FirmwareIdentity", "ORXSG_PCIDevice",
                   "ORXSG_ElementSoftwareIdentity", "ORXSG_DriverIdentity"}));
}

TEST_F(InventoryStep, NothingToEnumerateIsLoggedAsATemplateError) {
  std::filesystem::create_directory(work.path() + "/assoc_templates");
  work.Write("assoc_templates/plain.qlt", "[values]\nAName: U(Name)\n");
  auto controller = Prepared();
  controller->Start();
  EXPECT_TRUE(controller->getClasses().empty());
  EXPECT_TRUE(Logged("[0] InventoryController::RunQuery() : parsing template error."));
  // An empty list is only logged; the step still finishes without errors.
  EXPECT_EQ(Kinds(TakePosts()).back(), "4: done:0");
}

TEST_F(InventoryStep, MissingTemplateFolderEnumeratesNothingAtAll) {
  // The environment class is ignored because template loading fails first and RunQuery returns
  // before reading it.
  SetEnv("QLPKI_ADDITIONAL_CLASSES", "ORXSG_DriverIdentity");
  auto controller = Prepared();
  controller->Start();
  EXPECT_TRUE(controller->getClasses().empty());
  EXPECT_TRUE(Logged("[0] InventoryController::LoadTemplateFiles() : no assoc_template directory."));
}

TEST_F(InventoryStep, BlockListedMachineEndsWithCode20) {
  ShipTemplates();
  work.Write("blacklist.dat", "8480,7979,8485");
  auto controller = Prepared();
  SystemInfo* atStartUp = config->getSystemInfo();
  controller->Start();
  EXPECT_EQ(Kinds(TakePosts()),
            (Names{"0:Gathering Inventory :0",
                   "0: ...failed (running on blacklisted system 7979)\n:0", "6::20"}));
  EXPECT_TRUE(controller->getClasses().empty());
  EXPECT_EQ(config->getSystemInfo(), atStartUp);
  EXPECT_TRUE(Logged("[0] Unable to run on blacklisted system 7979"));
}

TEST_F(InventoryStep, LocalDescriptorFileSkipsTheBlockListOnly) {
  ShipTemplates();
  work.Write("blacklist.dat", "7979");
  // Each case gives its arguments and whether the block list still stops the step.
  struct Case {
    std::vector<std::string> arguments;
    bool blocked;
  } cases[] = {
      {{"compare", "-l", "pack/qlpk_7979.xml"}, false},
      {{"compare", "--local=pack/qlpk_7979.xml"}, false},
      {{"compare", "--local=pack/QLPK_7979.XML"}, true},  // the test is case-sensitive
      {{"compare", "-l", "pack"}, true},
  };
  for (const Case& c : cases) {
    Configure(c.arguments);
    auto controller = Prepared();
    controller->Start();
    // Blocked runs end with code 20, the others finish normally.
    EXPECT_EQ(Kinds(TakePosts()).back(), c.blocked ? "6::20" : "4: done:0") << c.arguments.back();
    EXPECT_EQ(controller->getClasses().empty(), c.blocked) << c.arguments.back();
  }
}

TEST_F(InventoryStep, ExportsAreReadableAndReadBackTheSameMachine) {
  ShipTemplates();
  SetEnv("QLPKI_CLEAN_INVFILE", "1");
  SetEnv("QLPKI_INVFILE_GUI", "1");
  auto controller = Prepared();
  controller->Start();
  // The clean name follows machine type 7979, OS id 203 and architecture 2 of the simulated
  // machine.
  for (const char* name : {"qlpki-7979-203-2.xml.gz", "qlpki-gui-inv.xml.gz"}) {
    std::string path = logDir + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    auto readBack = EmptyMachine();
    // Parsing back into an empty machine proves the export is complete CIM-XML.
    NORXZPK20::TNamespacePopulator::PopulateFromXMLFile(readBack, path);
    EXPECT_EQ(PropertyTexts(readBack, "ORXSG_DriverIdentity", "Name"), (Names{"netdrv", "stordrv", "gbedrv", "megasas"}));
    EXPECT_EQ(PropertyTexts(readBack, "ORXSG_ZPKProduct", "Name").size(), 2u);
  }
  EXPECT_TRUE(Logged("InventoryController::Start() : Environment Var:QLPKI_CLEAN_INVFILE is set. "
                     "XMLOutput will be written to " + logDir + "qlpki-7979-203-2.xml.gz \n"));
}

TEST_F(InventoryStep, WithAnInventoryFileNothingIsEnumeratedButTheExportIsWritten) {
  ShipTemplates();
  for (const char* how : {"file", "option"}) {
    if (std::string(how) == "file") {
      // A minimal CIM-XML document is enough, since Start only tests whether QLPKI_INVFILE is set.
      SetEnv("QLPKI_INVFILE", work.Write("inventory.xml", "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><DECLARATION><DECLGROUP></DECLGROUP></DECLARATION></CIM>"));
      Configure({"compare"});
    } else {
      // Hidden so that only --noinventory skips the enumeration in this round.
      HideEnv("QLPKI_INVFILE");
      Configure({"compare", "--noinventory"});
    }
    SetEnv("QLPKI_INVFILE_GUI", "1");
    auto controller = NewController();
    ASSERT_TRUE(controller->InitializeZPK());
    controller->GatherSystemInfo();
    TakePosts();
    controller->Start();
    EXPECT_TRUE(controller->getClasses().empty()) << how;
    EXPECT_TRUE(std::filesystem::exists(logDir + "qlpki-gui-inv.xml.gz")) << how;
    // Removed so the second round must write the export again.
    std::filesystem::remove(logDir + "qlpki-gui-inv.xml.gz");
  }
}

TEST_F(InventoryStep, MultiNodeMachines) {
  ShipTemplates();
  SetEnv("QLPKI_CLEAN_INVFILE", "1");
  SetMachine("0463", 2);
  auto refused = Prepared();
  refused->Start();
  EXPECT_EQ(Kinds(TakePosts()),
            (Names{"0:Gathering Inventory :0",
                   "0: ...failed (unsupported multinode system: 0463)\n:0", "6::21"}));
  EXPECT_TRUE(std::filesystem::exists(logDir + "qlpki-0463-203-2.xml.gz"));  // exported first
  EXPECT_EQ(config->getNodeCount(), 2);
  // The enumeration ran before the refusal, so the class list is filled.
  EXPECT_FALSE(refused->getClasses().empty());

  SetMachine("7979", 2);  // several nodes, but not a refused type
  Configure({"compare"});
  auto accepted = Prepared();
  accepted->Start();
  // Two nodes alone do not refuse a machine; the step finishes and only logs at level 2.
  EXPECT_EQ(Kinds(TakePosts()).back(), "4: done:0");
  EXPECT_TRUE(Logged("[2] InventoryController::Start() : The current system is a multinode system."));
}

TEST_F(InventoryStep, ExportNameCannotLeaveTheLogDirectory) {
  ShipTemplates();
  SetEnv("QLPKI_CLEAN_INVFILE", "1");
  // A machine type that would climb out of the log directory if used as it stands.
  SetMachine("../x", 1);
  auto controller = Prepared();
  EXPECT_EQ(config->getMachineType(), "../x");
  controller->Start();
  EXPECT_TRUE(std::filesystem::exists(logDir + "qlpki-___x-203-2.xml.gz"));
  // Nothing was written under the tail of the raw name in the working directory.
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/x-203-2.xml.gz"));
}

TEST_F(InventoryStep, ExportsNeitherFollowPlantedLinksNorTakeTheUmask) {
  // A log directory that others may write: a link planted under the name of
  // the old fixed temporary file must not make the export write elsewhere.
  ShipTemplates();
  auto controller = Prepared();
  controller->Start();
  const std::string path = logDir + "qlpki-gui-inv.xml.gz";
  const std::string victim = work.Write("victim", "precious\n");
  // A link at the old temporary name, pointing at a file that must stay unchanged.
  std::filesystem::create_symlink(victim, path + ".partial");
  // With umask 0 a file taking its mode from the umask would get wider rights, so the mode check
  // below proves 0644 is set explicitly.
  const mode_t previous = umask(0);
  controller->WriteXMLOutput(controller->GetNamespace("container"), path);
  // Restored at once so later tests see the usual umask.
  umask(previous);
  EXPECT_EQ(NORXZPK20::TOSSpecific::CaptureFileLoader(victim, false), "precious\n");
  // symlink_status does not follow links, so this proves the export itself is a regular file, not
  // a link.
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
  auto readBack = EmptyMachine();
  NORXZPK20::TNamespacePopulator::PopulateFromXMLFile(readBack, path);
  EXPECT_EQ(PropertyTexts(readBack, "ORXSG_DriverIdentity", "Name"), (Names{"netdrv", "stordrv", "gbedrv", "megasas"}));
}

TEST_F(InventoryStep, ConcurrentExportsToOneNameLeaveAWholeFile) {
  ShipTemplates();
  auto controller = Prepared();
  controller->Start();
  const std::string path = logDir + "qlpki-gui-inv.xml.gz";
  auto container = controller->GetNamespace("container");
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // 8 writers of 3 rounds each give 24 overlapping writes to one name.
    writers.emplace_back([&] {
      for (int round = 0; round < 3; ++round) controller->WriteXMLOutput(container, path);
    });
  }
  for (std::thread& writer : writers) writer.join();
  // No write failed, although they raced on the same name.
  EXPECT_FALSE(Logged("WriteXMLOutput():  ERROR"));
  auto readBack = EmptyMachine();
  NORXZPK20::TNamespacePopulator::PopulateFromXMLFile(readBack, path);
  EXPECT_EQ(PropertyTexts(readBack, "ORXSG_DriverIdentity", "Name"), (Names{"netdrv", "stordrv", "gbedrv", "megasas"}));
  // Every temporary name is gone once all writes have finished.
  for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST_F(InventoryStep, AnExportThatCannotBeWrittenIsLoggedOnly) {
  ShipTemplates();
  auto controller = Prepared();
  // The parent directories do not exist, so the write must fail.
  controller->WriteXMLOutput(controller->GetNamespace("container"),
                             work.path() + "/no/such/dir/out.xml.gz");
  EXPECT_TRUE(Logged("[0] InventoryController::WriteXMLOutput():  ERROR: XML WriteContainer "
                     "returned exception code "));
  // A failed export sends no post, so it cannot change the step's result.
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(InventoryStep, WithoutTheGraphTheStepFailsWithoutCrashing) {
  // The preparation never ran (it failed at start-up): no namespaces.
  ShipTemplates();
  SetEnv("QLPKI_CLEAN_INVFILE", "1");
  // No InitializeZPK, so the graph is empty and GetNamespace gives null.
  auto controller = NewController();
  controller->Start();
  EXPECT_EQ(Kinds(TakePosts()).back(), "4: done:0");
  // The name an empty machine type with zero ids would give; the null container stops the write
  // and its error is logged instead.
  EXPECT_FALSE(std::filesystem::exists(logDir + "qlpki--0-0.xml.gz"));
  EXPECT_TRUE(Logged("InventoryController::WriteXMLOutput():  ERROR"));
}

}  // namespace
