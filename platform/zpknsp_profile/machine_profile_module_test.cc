/*
 * Tests the machine-profile module as a loaded library, both inside a namespace graph and through
 * its C entry directly. TGraph stacks a union namespace over a plugin namespace and a cmpi
 * namespace, with both upcalling into the union. The plugin namespace writes into a container, and
 * Collect copies what the union serves into that same container. The first test reads the shipped
 * profile and checks properties, associations and an XML round trip. The ModuleEntry fixture calls
 * the exported creation function with its own contexts to check statuses, failing profiles and a
 * profile written to a temporary directory.
 */
#include "platform/zpknsp_profile/machine_profile_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cmpi/cmpi_provider_module.h"
#include "platform/zpkcore/cim_module_namespace.h"
#include "platform/zpkcore/cim_test_util.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"
#include "platform/zpkxmlwrite/xml_writer.h"
#include "platform/testing/temp_dir.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

// The file name LoadModule looks up in ProgramDir().
const char* kModule = "libzpknsp_machineprofile.so";

// QLPKI_PROGRAM_DIR names where the built programs and modules are; when it is unset, the current
// directory is used.
std::string ProgramDir() {
  const char* dir = std::getenv("QLPKI_PROGRAM_DIR");
  return dir ? dir : ".";
}

std::shared_ptr<TNSPLibrary> LoadModule() { return TOSSpecific::LoadNSPLibrary(ProgramDir(), kModule); }

// Asks the provider registered under `provider` for a root/cimv2 namespace, with `params` as its
// settings.
std::shared_ptr<ICIMNamespace> Create(const std::string& provider, const TCIMParams& params = {}) {
  return TRootObject::GetNamespaceProviderManager()->GetProvider(provider)->CreateNamespace(params, 0,
                                                                                            "root/cimv2");
}

// The namespace graph the installer builds at start-up, over the loaded module.
struct TGraph {
  // The cmpi namespace provider is registered just before Create asks the manager for it by name.
  TGraph() {
    LoadModule();
    unionRepository = Create("inmem");
    unionNs = Create("union", {{"repository", TCIMValue::Namespace(unionRepository)}});
    container = Create("inmem");
    providerRepository = Create("inmem");
    provider = Create("plugin", {{"repository", TCIMValue::Namespace(providerRepository)},
                                 {"upcall", TCIMValue::Namespace(unionNs)},
                                 {"output", TCIMValue::Namespace(container)}});
    unionNs->AddUnderlyingNamespace(provider);
    ::cmpi::RegisterNamespaceProvider();
    cmpiRepository = Create("inmem");
    cmpi = Create("cmpi", {{"repository", TCIMValue::Namespace(cmpiRepository)},
                           {"upcall", TCIMValue::Namespace(unionNs)}});
    unionNs->AddUnderlyingNamespace(cmpi);
  }

  // Copies what the union serves of a class into the container, as the inventory does.
  void Collect(const std::string& className, const TCIMParams& params, int flag) {
    // `flag` picks shallow or deep enumeration. The callback copies each instance and returns true
    // to go on.
    unionNs->GetClass(className, params)->EnumerateInstances([&](const std::shared_ptr<ICIMInstance>& i) {
      TCIMCopy::CopyInstance(i, container);
      return true;
    }, flag);
  }

  std::shared_ptr<ICIMNamespace> unionRepository, unionNs, container, providerRepository, provider,
      cmpiRepository, cmpi;
};

// Collects the Name of each instance that Associators yields for the ORXSG_PCIDevice keyed by
// `deviceId`, filtered by the association and class names passed. Works on any namespace that
// holds those instances.
std::vector<std::string> DriversOf(ICIMNamespace& ns, const std::string& deviceId) {
  TCIMReference path("ORXSG_PCIDevice");
  path.AddKey("DeviceID", TCIMValue(deviceId));
  std::vector<std::string> names;
  ns.GetInstance(path)->Associators([&](const std::shared_ptr<ICIMInstance>& sw) {
    names.push_back(sw->GetProperty("Name")->GetValue().GetString());
    return true;
  }, "ORXSG_ElementSoftwareIdentity", "ORXSG_DriverIdentity", "", "");
  return names;
}

TEST(MachineProfileModule, ServesTheExampleServerThroughThePluginNamespace) {
  // The default profile is the one shipped beside the programs; this test runs from elsewhere.
  setenv(TMachineProfileModule::kProfileVariable, (ProgramDir() + "/machine_profile").c_str(), 1);
  TGraph g;
  // Copying over classes that are already present must not throw, or the test stops here.
  TCIMCopy::CopyClasses(g.unionNs, g.container, false);
  TCIMCopy::CopyClasses(g.unionNs, g.container, false);
  EXPECT_NE(g.container->FindClass("ORXTAM_SystemUpdateElement"), nullptr);
  // Asked with no nspID, so any namespace under the union may answer; the expected names come from
  // the shipped profile.
  g.Collect("ORXSG_ZPKProduct", {}, kCIMEnumShallow);
  EXPECT_EQ(PropertyTexts(*g.container->GetClass("ORXSG_ZPKProduct"), "Name"),
            (std::vector<std::string>{"ZPK Core", "ZPK Providers"}));

  // Each class is asked of the plugin namespace alone and deep, so subclasses come too. The cmpi
  // namespace must not know the class, so these instances can only come from the module.
  const TCIMParams plugin{{"nspID", TCIMValue("plugin")}};
  for (const char* cls : {"ORXSG_OperatingSystem", "ORXSG_ComputerSystem", "ORXSG_PCIDevice",
                          "ORXSG_SoftwareIdentity", "ORXSG_ElementSoftwareIdentity"}) {
    g.Collect(cls, plugin, kCIMEnumDeep);
    EXPECT_EQ(StatusOf([&] { g.unionNs->GetClass(cls, {{"nspID", TCIMValue("cmpi")}}); }),
              TZPKStatusCode::kNotFound);
  }
  std::shared_ptr<ICIMInstance> os;
  // The comma expression stores the instance and returns false, asking the enumeration to stop
  // after the first one.
  g.container->EnumerateInstances("ORXSG_OperatingSystem", [&](const auto& i) { return os = i, false; }, 1);
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->GetProperty("OSType")->GetValue().GetUint16(), 36);
  EXPECT_EQ(os->GetProperty("HardwarePlatform")->GetValue().GetString(), "x86_64");
  EXPECT_EQ(TCIMSchemaHelper::GetMTM(g.container), "7979AC1");
  EXPECT_EQ(PropertyTexts(*g.container->GetClass("ORXSG_ComputerSystem"), "SystemNodes"),
            (std::vector<std::string>{"1"}));
  // A vector is compared, so the container must keep the firmware identities in this order.
  EXPECT_EQ(PropertyTexts(*g.container->GetClass("ORXSG_FirmwareIdentity"), "InstanceID"),
            (std::vector<std::string>{"fw-uefi", "fw-imm", "fw-dsa", "fw-nic", "fw-raid"}));

  // Associations work among the provider's own instances and among the copies.
  EXPECT_EQ(DriversOf(*g.provider, "pci-0000:0b:00.0"), (std::vector<std::string>{"netdrv"}));
  // Associations still resolve in the container once Collect has copied the devices, identities
  // and association instances.
  EXPECT_EQ(DriversOf(*g.container, "pci-0000:0b:00.0"), (std::vector<std::string>{"netdrv"}));
  EXPECT_EQ(DriversOf(*g.container, "pci-0000:1a:00.0"), (std::vector<std::string>{"stordrv"}));

  // The container exported and read back (an inventory file) is the same.
  std::ostringstream out;
  // Writes the container as CIM-XML and parses it into a fresh in-memory namespace; any difference
  // text appears in the failure message.
  TXMLWriter(out).WriteNamespace(g.container);
  auto back = NewInMem();
  TCIMXMLParser(back).Parse(out.str());
  std::string difference;
  EXPECT_TRUE(TCIMCompare::Equal(*g.container, *back, &difference)) << difference;
}

class ModuleEntry : public ::testing::Test {
 protected:
  // Each test loads the library again and takes the creation function by its exported symbol name.
  void SetUp() override {
    auto library = LoadModule();
    create_ = reinterpret_cast<TNSPCreateModuleFunction>(library->FindSymbol(kNSPCreateModuleSymbol));
    ASSERT_NE(create_, nullptr);
  }
  void TearDown() override {
    // Clears the profile variable the tests set, so it does not leak into later tests.
    unsetenv(TMachineProfileModule::kProfileVariable);
  }

  // `programDir` only has to outlive the call, since the module copies it into a string. `rc`
  // receives the entry's status, and a failed creation yields a null pointer.
  std::unique_ptr<ICIMProviderModule> NewModule(std::uint32_t abi = kNSPModuleABIVersion, int* rc = nullptr) {
    const std::string programDir = ProgramDir();
    TNSPModuleContext context{abi, TRootObject::GetCoreLogger(), TRootObject::GetNamespaceProviderManager(),
                              programDir.c_str(),
                              TRootObject::GetNamespaceProviderManager()->GetProvider("inmem").get()};
    ICIMProviderModule* module = nullptr;
    int result = create_(&context, &module);
    if (rc != nullptr) *rc = result;
    return std::unique_ptr<ICIMProviderModule>(module);
  }

  TNSPCreateModuleFunction create_ = nullptr;
  TempDir tmp_{"zpknsp_profile"};
  std::string dir_ = tmp_.path();
};

TEST_F(ModuleEntry, ProfileFailuresArriveAsStatusesAcrossTheModuleBoundary) {
  int rc = 0;
  // An ABI version one past the supported one is refused before any module is built.
  EXPECT_EQ(NewModule(kNSPModuleABIVersion + 1, &rc), nullptr);
  EXPECT_NE(rc, 0);
  // A null out pointer makes the entry return an error before it looks at the context.
  EXPECT_NE(create_(nullptr, nullptr), 0);

  // The directory does not exist, yet creation succeeds, because the profile is read only at the
  // first DeclareClasses.
  setenv(TMachineProfileModule::kProfileVariable, (dir_ + "/missing").c_str(), 1);
  auto module = NewModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(StatusOf([&] { module->DeclareClasses(NewInMem()); }), TZPKStatusCode::kFileNotFound);

  // DECLGROUP is never closed, so the parser fails, and its detail must name the file and the line
  // where it noticed.
  std::ofstream(dir_ + "/10_broken.xml") << "<CIM><DECLARATION>\n<DECLGROUP>\n</CIM>";
  setenv(TMachineProfileModule::kProfileVariable, dir_.c_str(), 1);
  try {
    NewModule()->DeclareClasses(NewInMem());
    ADD_FAILURE() << "no exception";
  } catch (const TZPKException& e) {
    EXPECT_EQ(e.GetStatus(), TZPKStatusCode::kParseError);
    EXPECT_NE(e.GetDetail().find("10_broken.xml: line 3"), std::string::npos) << e.what();
  }

  // A namespace whose module cannot start still comes up, serving nothing of it.
  auto repository = NewInMem();
  auto ns = std::make_shared<TModuleNamespace>("root/cimv2",
                                               TRootObject::GetNamespaceProviderManager()->GetProvider("plugin").get(),
                                               0, repository, std::weak_ptr<ICIMNamespace>());
  // The variable still names the directory with the broken file, so the module's DeclareClasses
  // fails. AddProviderModule must then report false rather than throw.
  EXPECT_FALSE(ns->AddProviderModule(std::shared_ptr<ICIMProviderModule>(NewModule().release())));
  EXPECT_EQ(ns->FindClass("ORXSG_ComputerSystem"), nullptr);
}

TEST_F(ModuleEntry, ReadsAProfileNamedByTheEnvironment) {
  // Only the schema comes from the shipped profile; with instances from 20_other.xml alone,
  // exactly one ComputerSystem, named OTHER, is expected.
  fs::copy_file(fs::path(ProgramDir()) / "machine_profile" / "10_schema.xml", dir_ + "/10_schema.xml");
  std::ofstream(dir_ + "/20_other.xml")
      << "<CIM><DECLARATION><DECLGROUP><VALUE.OBJECT><INSTANCE CLASSNAME=\"ORXSG_ComputerSystem\">"
         "<PROPERTY NAME=\"CreationClassName\" TYPE=\"string\"><VALUE>ORXSG_ComputerSystem</VALUE></PROPERTY>"
         "<PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>OTHER</VALUE></PROPERTY>"
         "<PROPERTY NAME=\"MachineType\" TYPE=\"string\"><VALUE>0435</VALUE></PROPERTY>"
         "<PROPERTY NAME=\"SystemNodes\" TYPE=\"uint8\"><VALUE>2</VALUE></PROPERTY>"
         "</INSTANCE></VALUE.OBJECT></DECLGROUP></DECLARATION></CIM>";
  // Load skips this file for its suffix, so it is neither parsed nor counted.
  std::ofstream(dir_ + "/notes.txt") << "not a profile file";
  setenv(TMachineProfileModule::kProfileVariable, dir_.c_str(), 1);
  auto module = NewModule();
  auto schema = NewInMem();
  module->DeclareClasses(schema);
  std::vector<std::string> names;
  module->EnumerateInstances("ORXSG_ComputerSystem", [&](const std::shared_ptr<ICIMInstance>& i) {
    names.push_back(i->GetProperty("Name")->GetValue().GetString());
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"OTHER"}));
  // An unknown class gives true at once, and the callback, which would stop the enumeration, is
  // never called.
  EXPECT_TRUE(module->EnumerateInstances("ORXSG_NoSuchClass", [](const auto&) { return false; }));
}

}  // namespace
}  // namespace NORXZPK20
