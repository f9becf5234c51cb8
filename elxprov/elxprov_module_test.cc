// The plug-in as an object manager sees it: loaded with dlopen through the
// CMPI host, its providers made through their factories.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "elxprov/fake_hbacmd.h"
#include "platform/cimple/provider.h"
#include "platform/cmpi/cmpi_host.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace elxprov {
namespace {

using ::testing::HasSubstr;
using NORXZPK20::TOSSpecific;
using Properties = std::map<std::string, std::string>;

// Every enumeration and call in these tests uses this namespace, and ServesEveryClassFromTheTool
// checks that instances come back tagged with it.
const char* kNameSpace = "root/cimv2";

// Yields "" when QLPKI_PROGRAM_DIR is unset.
std::string ProgramDir() { return TOSSpecific::GetEnv("QLPKI_PROGRAM_DIR").value_or(""); }

// A function-local static: the library is loaded on the first call and the same handle is shared
// by every later test in the process.
std::shared_ptr<cmpi::TProviderLibrary> Library() {
  static std::shared_ptr<cmpi::TProviderLibrary> library =
      cmpi::TProviderLibrary::Load(ProgramDir(), "libelxprov.so");
  return library;
}

// Flattens an instance to name and text; each property must be of CMPI string type or the test
// fails, and a repeated name keeps its last text.
Properties Of(const cmpi::THostInstance& instance) {
  Properties properties;
  for (const cmpi::THostProperty& p : instance.properties) {
    EXPECT_EQ(p.type, CMPI_string) << p.name;
    properties[p.name] = p.text;
  }
  return properties;
}

struct TEnumeration {
  cmpi::THostStatus status;
  std::vector<cmpi::THostInstance> instances;
};

// Opens a fresh provider per call, so each enumeration reads from whatever fake tool the calling
// test has set up.
TEnumeration Enumerate(const std::string& provider, const std::string& className) {
  TEnumeration result;
  result.status =
      Library()->OpenProvider(provider)->EnumerateInstances(kNameSpace, className, result.instances);
  return result;
}

// "nm -D --defined-only" prints "address kind name" per dynamic symbol; a line with fewer fields
// leaves name empty and is skipped. The expected set is the module entry plus two factories for
// each of five providers, 11 symbols, and any other exported symbol fails the equality.
TEST(ElxprovModule, ExportsTheModuleEntryAndTenFactories) {
  NORXZPK20::TProcessRequest nm;
  nm.program = "nm";
  nm.args = {"-D", "--defined-only", ProgramDir() + "/libelxprov.so"};
  NORXZPK20::TProcessResult run = TOSSpecific::RunProcess(nm);
  ASSERT_EQ(run.exitCode, 0) << run.error << run.output;
  std::set<std::string> exported;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    fields >> address >> kind >> name;
    if (!name.empty()) exported.insert(name);
  }
  std::set<std::string> expected = {"cimple_module"};
  for (const char* p : {"ELXHBA_Product_Provider", "ELXHBA_SoftwareIdentity_Provider",
                        "ELXHBA_SCSIProtocolController_Provider", "ELXHBA_BIOSVersion_Provider",
                        "ELXHBA_FirmwareVersion_Provider"}) {
    expected.insert(std::string(p) + "_Create_InstanceMI");
    expected.insert(std::string(p) + "_Create_MethodMI");
  }
  EXPECT_EQ(exported, expected);
}

// Walks the list through the raw cimple_module symbol, bypassing the CMPI host, then checks the
// host sees the same five providers.
TEST(ElxprovModule, RegistrationListRunsFromLastToFirst) {
  auto library = TOSSpecific::LoadNSPLibrary(ProgramDir(), "libelxprov.so");
  auto module = reinterpret_cast<cimple::Registration* (*)()>(library->FindSymbol("cimple_module"));
  ASSERT_NE(module, nullptr);
  std::vector<std::string> order;
  for (const cimple::Registration* r = module(); r != nullptr; r = r->next) {
    EXPECT_STREQ(r->module_name, "emulex_Module");
    order.push_back(std::string(r->provider_name) + " " + r->meta_class->name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "ELXHBA_FirmwareVersion_Provider ELXHBA_FirmwareVersion",
                       "ELXHBA_BIOSVersion_Provider ELXHBA_BIOSVersion",
                       "ELXHBA_SCSIProtocolController_Provider ELXHBA_SCSIProtocolController",
                       "ELXHBA_SoftwareIdentity_Provider ELXHBA_SoftwareIdentity",
                       "ELXHBA_Product_Provider ELXHBA_Product"}));
  EXPECT_EQ(Library()->ListKitProviders().size(), 5u);
}

// RawData must equal every tool output concatenated in call order: ListHBAs, then per port
// HBAAttrib followed by PortAttrib, PortStat and TargetMapping, each keyed by the port WWN; both
// products carry this same whole text.
TEST(ElxprovModule, ServesEveryClassFromTheTool) {
  testing::TFakeHbaCmd fake;
  fake.WriteTwoPortTool();
  std::string raw = testing::TFakeHbaCmd::ListOutput();
  for (int port : {1, 2}) {
    const std::string wwn = port == 1 ? testing::TFakeHbaCmd::kPort1 : testing::TFakeHbaCmd::kPort2;
    raw += testing::TFakeHbaCmd::AttribOutput(port);
    for (const char* command : {"PortAttrib", "PortStat", "TargetMapping"}) {
      raw += testing::TFakeHbaCmd::PortOutput(command, wwn);
    }
  }
  // DeviceID uses the node WWN (20:...) from the tool output, not the port WWN (10:...) that the
  // per-port commands are given.
  const std::string node1 = "20:00:00:00:c9:3c:f7:c1", node2 = "20:00:00:00:c9:3c:f7:c2";
  // The versions show the parsing expected: "2.72A2 (B3F2.72A2)" yields 2.72A2, "Enabled 1.71a0"
  // and "Universal Boot 3.10a3" yield their last word; ELXHBA_SoftwareIdentity yields no instances
  // even with the tool present.
  const std::map<std::string, std::vector<Properties>> expected = {
      {"ELXHBA_Product",
       {{{"Name", "EmulexLP11002-M4"},
         {"Vendor", "Emulex Corporation"},
         {"IdentifyingNumber", "VM61080357"},
         {"RawData", raw}},
        {{"Name", "EmulexLPe12002-M8"},
         {"Vendor", "Emulex Corporation"},
         {"IdentifyingNumber", "BT94510422"},
         {"RawData", raw}}}},
      {"ELXHBA_SoftwareIdentity", {}},
      {"ELXHBA_SCSIProtocolController",
       {{{"DeviceID", node1}, {"ControllerType", "LP11002-M4"}},
        {{"DeviceID", node2}, {"ControllerType", "LPe12002-M8"}}}},
      {"ELXHBA_BIOSVersion",
       {{{"Name", "Emulex LP11002-M4(" + node1 + ")"}, {"DeviceID", node1}, {"Version", "1.71a0"}},
        {{"Name", "Emulex LPe12002-M8(" + node2 + ")"},
         {"DeviceID", node2},
         {"Version", "3.10a3"}}}},
      {"ELXHBA_FirmwareVersion",
       {{{"Name", "Emulex LP11002-M4(" + node1 + ")"}, {"DeviceID", node1}, {"Version", "2.72A2"}},
        {{"Name", "Emulex LPe12002-M8(" + node2 + ")"},
         {"DeviceID", node2},
         {"Version", "2.00A4"}}}},
  };
  // expected.at throws for a class not in the map, and the vector comparison is order-sensitive,
  // so instances must come back in port order.
  for (const cmpi::TKitProvider& kit : Library()->ListKitProviders()) {
    SCOPED_TRACE(kit.className);
    TEnumeration result = Enumerate(kit.providerName, kit.className);
    EXPECT_TRUE(result.status.Ok()) << result.status.message;
    std::vector<Properties> got;
    for (const cmpi::THostInstance& instance : result.instances) {
      EXPECT_EQ(instance.className, kit.className);
      EXPECT_EQ(instance.nameSpace, kNameSpace);
      got.push_back(Of(instance));
    }
    EXPECT_EQ(got, expected.at(kit.className));
  }
}

TEST(ElxprovModule, NoInstancesWithoutTheTool) {
  // Only the registry is written, so the named directory exists but holds no tool; every provider
  // must succeed with no instances.
  testing::TFakeHbaCmd fake;  // registry names a directory without HbaCmd.exe
  for (const cmpi::TKitProvider& kit : Library()->ListKitProviders()) {
    TEnumeration result = Enumerate(kit.providerName, kit.className);
    EXPECT_TRUE(result.status.Ok()) << kit.className << ": " << result.status.message;
    EXPECT_TRUE(result.instances.empty()) << kit.className;
  }
}

TEST(ElxprovModule, HangingToolIsEndedAndLogged) {
  testing::TFakeHbaCmd fake;
  // The tool sleeps well past the one-second limit set next; the fixture's destructor unsets that
  // limit again.
  fake.WriteTool("sleep 30\n");
  setenv("QLPKI_HBACMD_TIME_LIMIT", "1", 1);
  const std::string log = fake.Dir() + "host.log";
  NORXZPK20::ILogger* logger = NORXZPK20::TRootObject::GetCoreLogger();
  const std::string previous = logger->GetOutputFile();
  // The core logger is pointed at a file in the fixture directory so the message can be read back;
  // it is pointed back only if it had an output file before.
  ASSERT_TRUE(logger->SetOutputFile(log).IsSuccess());
  TEnumeration result = Enumerate("ELXHBA_Product_Provider", "ELXHBA_Product");
  if (!previous.empty()) logger->SetOutputFile(previous);
  EXPECT_TRUE(result.status.Ok());
  EXPECT_TRUE(result.instances.empty());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("[0] THbaCmdData::RunHbaCmd() : " + fake.Dir() +
                                    "HbaCmd.exe ListHBAs was ended after the time limit of 1 s"));
}

TEST(ElxprovModule, OtherOperationsAreRefused) {
  struct TCase {
    const char* what;
    cmpi::THostStatus status;
    CMPIrc rc;
    const char* message;
  };
  auto product = Library()->OpenProvider("ELXHBA_Product_Provider");
  auto controller = Library()->OpenProvider("ELXHBA_SCSIProtocolController_Provider");
  const std::string productClass = "ELXHBA_Product", controllerClass = "ELXHBA_SCSIProtocolController";
  std::vector<cmpi::THostInstance> none;
  // Each status is taken while the array is built, in listed order. Product's class has no
  // methods, so "Reset" fails with -1; on the controller, lowercase "reset" gets not-supported 131
  // while "Format", absent from the class, fails with -1.
  const TCase cases[] = {
      {"get", product->GetInstance(kNameSpace, productClass), CMPI_RC_ERR_NOT_SUPPORTED,
       "ELXHBA_Product_Provider: get instance not supported (status 61)"},
      {"create", product->CreateInstance(kNameSpace, productClass), CMPI_RC_ERR_NOT_SUPPORTED,
       "create instance not supported (status 81)"},
      {"delete", product->DeleteInstance(kNameSpace, productClass), CMPI_RC_ERR_NOT_SUPPORTED,
       "delete instance not supported (status 91)"},
      {"modify", product->ModifyInstance(kNameSpace, productClass), CMPI_RC_ERR_NOT_SUPPORTED,
       "modify instance not supported (status 101)"},
      {"product method", product->InvokeMethod(kNameSpace, productClass, "Reset"),
       CMPI_RC_ERR_FAILED, "invoke method Reset failed (status -1)"},
      {"device method", controller->InvokeMethod(kNameSpace, controllerClass, "reset"),
       CMPI_RC_ERR_NOT_SUPPORTED,
       "ELXHBA_SCSIProtocolController_Provider: invoke method reset not supported (status 131)"},
      {"unknown method", controller->InvokeMethod(kNameSpace, controllerClass, "Format"),
       CMPI_RC_ERR_FAILED, "invoke method Format failed (status -1)"},
      {"other class", product->EnumerateInstances(kNameSpace, "CIM_LogicalDevice", none),
       CMPI_RC_ERR_INVALID_CLASS, "class CIM_LogicalDevice is not served here"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.status.rc, c.rc) << c.what;
    EXPECT_THAT(c.status.message, HasSubstr(c.message)) << c.what;
  }
  // The refused enumeration of another class must leave the output vector untouched.
  EXPECT_TRUE(none.empty());
}

TEST(ElxprovModule, HostProgramPrintsTheInstances) {
  testing::TFakeHbaCmd fake;
  fake.WriteTwoPortTool();
  NORXZPK20::TProcessRequest host;
  host.program = ProgramDir() + "/cmpihost";
  // Two classes are asked for, but only ELXHBA_BIOSVersion prints, since ELXHBA_SoftwareIdentity
  // has no instances; the host prints each instance's properties as Name, Version, DeviceID.
  host.args = {ProgramDir() + "/libelxprov.so", "ELXHBA_BIOSVersion", "ELXHBA_SoftwareIdentity"};
  NORXZPK20::TProcessResult run = TOSSpecific::RunProcess(host);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output,
            "instance of ELXHBA_BIOSVersion\n"
            "  Name = Emulex LP11002-M4(20:00:00:00:c9:3c:f7:c1)\n"
            "  Version = 1.71a0\n"
            "  DeviceID = 20:00:00:00:c9:3c:f7:c1\n"
            "instance of ELXHBA_BIOSVersion\n"
            "  Name = Emulex LPe12002-M8(20:00:00:00:c9:3c:f7:c2)\n"
            "  Version = 3.10a3\n"
            "  DeviceID = 20:00:00:00:c9:3c:f7:c2\n");
}

}  // namespace
}  // namespace elxprov
