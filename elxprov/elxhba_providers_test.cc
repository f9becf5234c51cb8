/*
 * Tests the ELXHBA_ providers at three levels. First, the fill functions are run on hand-built
 * attribute records. Second, each of the five providers is driven through cimple::provider_proc to
 * check operation statuses, method names and enumeration callbacks. Third, the repository is
 * checked for class order, references and keys. Enumeration runs against the two-port fake tool,
 * so each enumerating provider should yield two instances.
 */
#include "elxprov/elxhba_providers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "elxprov/elxhba_repository.h"
#include "elxprov/fake_hbacmd.h"

namespace elxprov {
namespace {

using cimple::Instance;
using Strings = std::map<std::string, std::string>;

// The set properties of an instance (all of them strings here).
Strings SetStrings(const Instance& instance) {
  // Null slots are skipped. A set slot that is not a string fails the test, names the slot, and is
  // left out of the result.
  Strings set;
  for (const cimple::Slot& slot : instance.slots()) {
    if (slot.is_null()) continue;
    const auto* text = std::get_if<cimple::Property<cimple::String>>(&slot.value);
    EXPECT_NE(text, nullptr) << slot.name();
    if (text != nullptr) set[slot.name()] = text->value.str();
  }
  return set;
}

// name labels a failing case. meta_class decides both the class created and which fill function
// runs.
struct TFillCase {
  const char* name;
  const cimple::Meta_Class* meta_class;
  THbaRecord attributes;
  Strings expected;
};

TEST(ELXHBAProperties, FromOneAttributeRecord) {
  // The full record has both Boot BIOS and Boot Code, so the first case shows that Boot BIOS takes
  // precedence.
  const THbaRecord full = {{"Model", "LP11002-M4"},
                           {"Node WWN", "20:00:00:00:c9:3c:f7:c1"},
                           {"Boot BIOS", "Enabled 1.71a0"},
                           {"Boot Code", "Universal 9.9"},
                           {"FW Version", "2.72A2 (B3F2.72A2)"},
                           {"Manufacturer", "Emulex Corporation"},
                           {"Serial Number", "VM61080357"},
                           {"HBA Type", "LP11002-M4"}};
  const std::string device = "Emulex LP11002-M4(20:00:00:00:c9:3c:f7:c1)";
  // Each expected map lists only the properties that end up set; every other property must stay
  // null.
  const TFillCase cases[] = {
      {"BIOS from Boot BIOS, from its first digit", &ELXHBA_BIOSVersion_class, full,
       {{"Name", device}, {"DeviceID", "20:00:00:00:c9:3c:f7:c1"}, {"Version", "1.71a0"}}},
      {"BIOS from Boot Code when Boot BIOS is missing; no Node WWN: no Name, DeviceID",
       &ELXHBA_BIOSVersion_class, {{"Model", "LP"}, {"Boot Code", "Universal Boot 3.10a3"}},
       {{"Version", "3.10a3"}}},
      {"BIOS text without a digit gives an empty Version", &ELXHBA_BIOSVersion_class,
       {{"Boot BIOS", "Disabled"}}, {{"Version", ""}}},
      {"Name without a Model", &ELXHBA_BIOSVersion_class, {{"Node WWN", "20:01"}},
       {{"Name", "Emulex (20:01)"}, {"DeviceID", "20:01"}}},
      {"firmware Version up to the first blank", &ELXHBA_FirmwareVersion_class, full,
       {{"Name", device}, {"DeviceID", "20:00:00:00:c9:3c:f7:c1"}, {"Version", "2.72A2"}}},
      {"firmware Version without a blank is whole", &ELXHBA_FirmwareVersion_class,
       {{"FW Version", "2.00A4"}}, {{"Version", "2.00A4"}}},
      {"SCSI controller", &ELXHBA_SCSIProtocolController_class, full,
       {{"DeviceID", "20:00:00:00:c9:3c:f7:c1"}, {"ControllerType", "LP11002-M4"}}},
      {"SCSI controller without Node WWN", &ELXHBA_SCSIProtocolController_class,
       {{"HBA Type", "LPe12002"}}, {{"ControllerType", "LPe12002"}}},
      {"product, no blank after Emulex", &ELXHBA_Product_class, full,
       {{"Name", "EmulexLP11002-M4"},
        {"Vendor", "Emulex Corporation"},
        {"IdentifyingNumber", "VM61080357"},
        {"RawData", "raw"}}},
      {"empty record: only the raw output", &ELXHBA_Product_class, {}, {{"RawData", "raw"}}},
      {"nothing for an empty record", &ELXHBA_FirmwareVersion_class, {}, {}},
  };
  // Exactly one of the pointer comparisons matches a case's class, so one fill function runs per
  // case.
  for (const TFillCase& c : cases) {
    std::unique_ptr<Instance, void (*)(Instance*)> instance(cimple::create(c.meta_class, false),
                                                            cimple::destroy);
    if (c.meta_class == &ELXHBA_BIOSVersion_class) FillBIOSVersion(*instance, c.attributes);
    if (c.meta_class == &ELXHBA_FirmwareVersion_class) FillFirmwareVersion(*instance, c.attributes);
    if (c.meta_class == &ELXHBA_SCSIProtocolController_class) {
      FillSCSIProtocolController(*instance, c.attributes);
    }
    // "raw" is passed as the collector output, which is why the Product cases expect RawData
    // "raw".
    if (c.meta_class == &ELXHBA_Product_class) FillProduct(*instance, c.attributes, "raw");
    EXPECT_EQ(SetStrings(*instance), c.expected) << c.name;
  }
}

// Fills the procedure's ten parameters: null first, then the operation, up to four arguments, and
// null for the rest.
int Call(cimple::Provider_Proc proc, int operation, void* arg0 = nullptr, void* arg1 = nullptr,
         void* arg2 = nullptr, void* arg3 = nullptr) {
  return proc(nullptr, operation, arg0, arg1, arg2, arg3, nullptr, nullptr, nullptr, nullptr);
}

struct TProviderCase {
  cimple::Provider_Proc proc;
  const cimple::Meta_Class* meta_class;
};

// Each provider procedure is paired with the meta class it must report, so the tests below can
// loop over all five.
const TProviderCase kProviders[] = {
    {&cimple::provider_proc<ELXHBA_Product_Provider>, &ELXHBA_Product_class},
    {&cimple::provider_proc<ELXHBA_SoftwareIdentity_Provider>, &ELXHBA_SoftwareIdentity_class},
    {&cimple::provider_proc<ELXHBA_SCSIProtocolController_Provider>,
     &ELXHBA_SCSIProtocolController_class},
    {&cimple::provider_proc<ELXHBA_BIOSVersion_Provider>, &ELXHBA_BIOSVersion_class},
    {&cimple::provider_proc<ELXHBA_FirmwareVersion_Provider>, &ELXHBA_FirmwareVersion_class},
};

TEST(ELXHBAProcedure, OperationsAndTheirStatuses) {
  for (const TProviderCase& p : kProviders) {
    SCOPED_TRACE(p.meta_class->name);
    const cimple::Meta_Class* meta = nullptr;
    // GET_META_CLASS and GET_REPOSITORY write their result through arg0 and return 0.
    EXPECT_EQ(Call(p.proc, cimple::OPERATION_GET_META_CLASS, &meta), 0);
    EXPECT_EQ(meta, p.meta_class);
    const cimple::Meta_Repository* repository = nullptr;
    EXPECT_EQ(Call(p.proc, cimple::OPERATION_GET_REPOSITORY, &repository), 0);
    EXPECT_EQ(repository, &elxhba_repository);

    void* provider = nullptr;
    // The created provider object is passed as arg0 to every later operation on it.
    ASSERT_EQ(Call(p.proc, cimple::OPERATION_CREATE_PROVIDER, &provider), 0);
    ASSERT_NE(provider, nullptr);
    Instance* found = nullptr;
    // Load and unload succeed with 0. The four instance operations and four operation numbers
    // outside the named ones are each expected to return a fixed nonzero status.
    const std::pair<int, int> refused[] = {
        {cimple::OPERATION_LOAD, 0},           {cimple::OPERATION_UNLOAD, 0},
        {cimple::OPERATION_GET_INSTANCE, 61},  {cimple::OPERATION_CREATE_INSTANCE, 81},
        {cimple::OPERATION_DELETE_INSTANCE, 91}, {cimple::OPERATION_MODIFY_INSTANCE, 101},
        {11, -1}, {12, -1}, {14, -1}, {-3, -1}};
    for (const auto& [operation, status] : refused) {
      // &found is offered as an output argument to every operation, so any operation that wrongly
      // hands back an instance shows up in the check below.
      EXPECT_EQ(Call(p.proc, operation, provider, nullptr, &found), status) << operation;
    }
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(Call(p.proc, cimple::OPERATION_DESTROY_PROVIDER, provider), 0);
    // Destroying a null provider also returns 0.
    EXPECT_EQ(Call(p.proc, cimple::OPERATION_DESTROY_PROVIDER, nullptr), 0);
  }
}

TEST(ELXHBAProcedure, OnlyTheControllerKnowsDeviceMethods) {
  // The case variants check case-insensitive matching. "Reset2" shows that a prefix is not enough,
  // and the empty name must fail.
  const std::pair<const char*, int> controller[] = {
      {"RequestStateChange", 131}, {"SetPowerState", 131}, {"Reset", 131},
      {"reset", 131},              {"EnableDevice", 131},  {"OnlineDevice", 131},
      {"QuiesceDevice", 131},      {"SaveProperties", 131}, {"RESTOREPROPERTIES", 131},
      {"KillJob", -1},             {"Reset2", -1},          {"", -1}};
  for (const TProviderCase& p : kProviders) {
    void* provider = nullptr;
    ASSERT_EQ(Call(p.proc, cimple::OPERATION_CREATE_PROVIDER, &provider), 0);
    const bool isController = p.meta_class == &ELXHBA_SCSIProtocolController_class;
    for (const auto& [method, status] : controller) {
      EXPECT_EQ(Call(p.proc, cimple::OPERATION_INVOKE_METHOD, provider, nullptr,
                     const_cast<char*>(method)),
                isController ? status : -1)
          << p.meta_class->name << " " << method;
    }
    Call(p.proc, cimple::OPERATION_DESTROY_PROVIDER, provider);
  }
}

struct TCallbackLog {
  // Each entry records whether an instance came with the call, and the status.
  std::vector<std::pair<bool, int>> calls;  // (instance given, status)
  static void Record(Instance* instance, int status, void* data) {
    static_cast<TCallbackLog*>(data)->calls.push_back({instance != nullptr, status});
    // The callback owns each instance it receives, so it destroys it.
    cimple::destroy(instance);
  }
};

TEST(ELXHBAProcedure, EnumerationEndsWithAFinalCallback) {
  testing::TFakeHbaCmd fake;
  fake.WriteTwoPortTool();
  for (const TProviderCase& p : kProviders) {
    void* provider = nullptr;
    ASSERT_EQ(Call(p.proc, cimple::OPERATION_CREATE_PROVIDER, &provider), 0);
    TCallbackLog log;
    EXPECT_EQ(Call(p.proc, cimple::OPERATION_ENUM_INSTANCES, provider, nullptr,
                   reinterpret_cast<void*>(&TCallbackLog::Record), &log),
              0);
    Call(p.proc, cimple::OPERATION_DESTROY_PROVIDER, provider);
    // Two port instances are followed by one more call with no instance. enum_instances never
    // makes that call, so it comes from the procedure.
    std::vector<std::pair<bool, int>> expected = {{true, 0}, {true, 0}, {false, 0}};
    // The software identity never has instances and never runs the tool.
    if (p.meta_class == &ELXHBA_SoftwareIdentity_class) expected = {{false, 0}};
    EXPECT_EQ(log.calls, expected) << p.meta_class->name;
  }
  // Four classes ran the tool, 1 + 4 x 2 times each.
  const std::string calls = fake.Calls();
  // The fake records one line per tool run. Each of the four enumerating providers runs it nine
  // times, giving 36, while the software identity adds none. Any change in how often the collector
  // runs the tool changes this count.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 4 * 9);
}

std::vector<std::string> Keys(const cimple::Meta_Class* meta_class) {
  std::vector<std::string> keys;
  // all_features includes inherited features, so the key list follows their order, and the
  // comparisons below are order-sensitive.
  for (const cimple::Meta_Feature_Ref& f : cimple::all_features(meta_class)) {
    if (f.is_key()) keys.push_back(f.name());
  }
  return keys;
}

TEST(ELXHBARepository, ClassesInOrderWithTheirKeys) {
  const std::vector<std::string> names = {
      "CIM_ManagedElement", "CIM_Product", "ELXHBA_Product", "CIM_ManagedSystemElement",
      "CIM_LogicalElement", "CIM_SoftwareIdentity", "ELXHBA_SoftwareIdentity", "CIM_Job",
      "CIM_ConcreteJob", "CIM_EnabledLogicalElement", "CIM_LogicalDevice",
      "CIM_ProtocolController", "CIM_SCSIProtocolController", "ELXHBA_SCSIProtocolController",
      "CIM_SoftwareElement", "CIM_BIOSElement", "ELXHBA_BIOSVersion", "ELXHBA_FirmwareVersion",
      "ORXSG_VMWARE3I_SoftwareElement", "ORXSG_XHYP_SoftwareIdentity", "CIM_Dependency",
      "CIM_ElementSoftwareIdentity", "ORXSG_XHYP_ElementSoftwareIdentity"};
  // The repository must hold exactly these 23 classes, in this order.
  ASSERT_EQ(elxhba_repository.num_classes, names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const cimple::Meta_Class* c = elxhba_repository.classes[i];
    EXPECT_EQ(c->name, names[i]);
    // Every superclass and referenced class stands earlier in the repository.
    for (const cimple::Meta_Class* s = c->super_class; s != nullptr; s = s->super_class) {
      // find_class must return the very same meta class object, not merely a class with the same
      // name.
      EXPECT_EQ(cimple::find_class(&elxhba_repository, s->name), s) << c->name;
    }
    for (size_t r = 0; r < c->num_references; ++r) {
      EXPECT_EQ(cimple::find_class(&elxhba_repository, c->references[r].ref_class->name),
                c->references[r].ref_class);
    }
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(Keys(&ELXHBA_Product_class), (V{"Name", "IdentifyingNumber", "Vendor", "Version"}));
  EXPECT_EQ(Keys(&ELXHBA_SoftwareIdentity_class), V{"InstanceID"});
  EXPECT_EQ(Keys(&ELXHBA_SCSIProtocolController_class),
            (V{"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"}));
  const V softwareElement = {"Name", "Version", "SoftwareElementState", "SoftwareElementID",
                             "TargetOperatingSystem"};
  EXPECT_EQ(Keys(&ELXHBA_BIOSVersion_class), softwareElement);
  EXPECT_EQ(Keys(&ELXHBA_FirmwareVersion_class), softwareElement);
  // The association class is looked up by name and keyed by its two references.
  EXPECT_EQ(Keys(cimple::find_class(&elxhba_repository, "ORXSG_XHYP_ElementSoftwareIdentity")),
            (V{"Antecedent", "Dependent"}));
  // QuiesceDevice is one of the device method names the controller's invoke_method accepts; it
  // must also be declared on the class.
  EXPECT_NE(cimple::find_method(&ELXHBA_SCSIProtocolController_class, "QuiesceDevice"), nullptr);
}

}  // namespace
}  // namespace elxprov
