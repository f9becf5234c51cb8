/*
 * Tests the CMPI adapter by registering a scripted probe provider, whose hooks all read and count
 * through one global script, and getting its instance and method interfaces from
 * cimple_cmpi_adapter in one shared storage block. Some tests drive the interfaces through the
 * host wrapper cmpi::TCMPIProvider. Others call the function tables directly, with object paths
 * built by the broker and a result collector. SetUp resets the script before each test. The counts
 * of creates and destroys that a test checks assume the shared block holds no provider when the
 * test starts.
 */
#include "platform/cimple_cmpi/cmpi_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <stdexcept>

#include "platform/cimple/cimple.h"
#include "platform/cmpi/cmpi_broker.h"
#include "platform/cmpi/cmpi_host.h"

namespace cimple {
namespace {

using ::testing::HasSubstr;

// kProbe is declared first so that kProbeRefs can point at it: the Peer reference of a Probe names
// another Probe.
extern const Meta_Class kProbe;
// One property per kit type whose CMPI type the first test checks. Key is the only key property,
// so instance names carry just it.
const Meta_Property kProbeProps[] = {{"Key", STRING, FLAG_KEY},
                                     {"Count", UINT16},
                                     {"Levels", UINT16, FLAG_ARRAY},
                                     {"When", DATETIME},
                                     {"On", BOOLEAN},
                                     {"Offset", SINT64}};
const Meta_Reference kProbeRefs[] = {{"Peer", &kProbe}};
// The counts 6 and 1 must match the lengths of kProbeProps and kProbeRefs.
const Meta_Class kProbe = {"Probe", 0, nullptr, kProbeProps, 6, kProbeRefs, 1, nullptr, 0};

// What the probe provider does, set by each test.
struct TProbeScript {
  // Lifecycle counters. ProviderLivesWhileAnInterfaceIsInUse uses them to show that one create and
  // one load serve both interfaces.
  int loads = 0, unloads = 0, creates = 0, destroys = 0;
  // Returned by load. A nonzero value makes the adapter refuse the interface and destroy the
  // provider again.
  int loadStatus = 0;
  // Returned by get_instance, enum_instances and invoke_method, so one setting tests the status
  // mapping of all three.
  int status = 0;
  bool throwInEnum = false;
  // The key that get_instance last received, showing what the adapter took from the object path.
  std::string lastKey;
};
// Global because provider_proc constructs Probe_Provider itself and passes it no script.
TProbeScript g_probe;

struct Probe_Provider {
  Probe_Provider() { ++g_probe.creates; }
  ~Probe_Provider() { ++g_probe.destroys; }
  static const Meta_Class* meta_class() { return &kProbe; }
  static const Meta_Repository* repository() { return nullptr; }
  int load() {
    ++g_probe.loads;
    return g_probe.loadStatus;
  }
  int unload() {
    ++g_probe.unloads;
    return 0;
  }
  // Echoes the requested key into a new instance, so the caller gets exactly one result, keyed as
  // asked.
  int get_instance(const Instance* keys, Instance*& out) {
    g_probe.lastKey = keys->property<String>("Key")->value.str();
    out = create(&kProbe, false);
    out->property<String>("Key")->set(String(g_probe.lastKey));
    return g_probe.status;
  }
  // Delivers two instances and only then returns the scripted status, so a failing status still
  // leaves two results. The throw comes before any delivery, so an exception leaves the result
  // empty.
  int enum_instances(const Instance*, Enum_Instances_Proc proc, void* data) {
    if (g_probe.throwInEnum) throw std::runtime_error("probe broke");
    Instance* full = create(&kProbe, false);
    full->property<String>("Key")->set(String("k1"));
    full->property<std::uint16_t>("Count")->set(7);
    full->property<Array<std::uint16_t>>("Levels")->set({1, 2});
    full->property<Datetime>("When")->set(Datetime("20240102030405.000000+060"));
    full->property<bool>("On")->set(true);
    full->property<std::int64_t>("Offset")->set(-5);
    // The peer instance is owned by the Ref and freed through destroy. It reaches CMPI as an
    // object path built from its key.
    Ref peer(create(&kProbe, false), destroy);
    peer->property<String>("Key")->set(String("k0"));
    full->property<Ref>("Peer")->set(peer);
    proc(full, 0, data);
    // Only Key is set here, so the other slots stay null and the CMPI instance must leave them
    // out.
    Instance* bare = create(&kProbe, false);
    bare->property<String>("Key")->set(String("k2"));
    proc(bare, 0, data);
    return g_probe.status;
  }
  // These three return fixed unsupported statuses whatever the script says.
  int create_instance(const Instance*) { return CREATE_INSTANCE_UNSUPPORTED; }
  int delete_instance(const Instance*) { return DELETE_INSTANCE_UNSUPPORTED; }
  int modify_instance(const Instance*, const Instance*) { return MODIFY_INSTANCE_UNSUPPORTED; }
  int invoke_method(const Instance*, const char*) { return g_probe.status; }
};

// provider_proc<Probe_Provider> is the procedure the adapter turns CMPI calls into.
Registration g_registration = {"probe_Module", "Probe_Provider", &provider_proc<Probe_Provider>,
                               &kProbe, nullptr};
// Aligned like any object so the adapter can keep its state in the block. The call with g_storage
// + 1 shows that a misaligned block is refused.
alignas(std::max_align_t) unsigned char g_storage[CIMPLE_ADAPTER_STORAGE_SIZE];

// Gives nullptr on failure, because result starts null and the adapter leaves it untouched when it
// refuses.
void* Make(int miKind) {
  void* result = nullptr;
  cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, g_storage, &g_registration, cmpi::GetBroker(),
                      cmpi::GetContext(), "Probe_Provider", miKind, &result);
  return result;
}

class CmpiAdapter : public ::testing::Test {
 protected:
  // Assigning a fresh script zeroes every counter and clears the status and the throw flag.
  void SetUp() override { g_probe = TProbeScript{}; }
  // Both Make calls use g_storage, so the two interfaces share one provider object.
  std::unique_ptr<cmpi::TCMPIProvider> Open() {
    auto* instanceMI = static_cast<CMPIInstanceMI*>(Make(CIMPLE_MI_INSTANCE));
    auto* methodMI = static_cast<CMPIMethodMI*>(Make(CIMPLE_MI_METHOD));
    EXPECT_NE(instanceMI, nullptr);
    EXPECT_NE(methodMI, nullptr);
    return std::make_unique<cmpi::TCMPIProvider>("Probe_Provider", instanceMI, methodMI);
  }
};

// Maps each property name to its type and text, so comparisons ignore property order.
std::map<std::string, std::pair<CMPIType, std::string>> Values(const cmpi::THostInstance& i) {
  std::map<std::string, std::pair<CMPIType, std::string>> values;
  for (const cmpi::THostProperty& p : i.properties) values[p.name] = {p.type, p.text};
  return values;
}

TEST_F(CmpiAdapter, KitValuesArriveWithTheirCmpiTypes) {
  auto provider = Open();
  std::vector<cmpi::THostInstance> instances;
  ASSERT_TRUE(provider->EnumerateInstances("root/test", "Probe", instances).Ok());
  ASSERT_EQ(instances.size(), 2u);
  using V = std::map<std::string, std::pair<CMPIType, std::string>>;
  // Each kit type arrives with its own CMPI type. The array type is CMPI_ARRAY ORed with its
  // element type, and the reference becomes an object path holding its key.
  EXPECT_EQ(Values(instances[0]),
            (V{{"Key", {CMPI_string, "k1"}},
               {"Count", {CMPI_uint16, "7"}},
               {"Levels", {CMPI_uint16 | CMPI_ARRAY, "{1,2}"}},
               {"When", {CMPI_dateTime, "20240102030405.000000+060"}},
               {"On", {CMPI_boolean, "true"}},
               {"Offset", {CMPI_sint64, "-5"}},
               {"Peer", {CMPI_ref, "Probe.Key=\"k0\""}}}));
  EXPECT_EQ(Values(instances[1]), (V{{"Key", {CMPI_string, "k2"}}}));  // null slots stay unset
  EXPECT_EQ(instances[0].nameSpace, "root/test");

  std::vector<cmpi::THostInstance> names;
  // Names carry only the key property, as names[0] shows.
  ASSERT_TRUE(provider->EnumerateInstanceNames("root/test", "Probe", names).Ok());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(Values(names[0]), (V{{"Key", {CMPI_string, "k1"}}}));
}

TEST_F(CmpiAdapter, PropertyListLimitsTheProperties) {
  auto* mi = static_cast<CMPIInstanceMI*>(Make(CIMPLE_MI_INSTANCE));
  ASSERT_NE(mi, nullptr);
  const CMPIBroker* broker = cmpi::GetBroker();
  CMPIObjectPath* op = broker->eft->newObjectPath(broker, "root/test", "Probe", nullptr);
  // "count" in lower case still matches Count, so the first instance keeps two properties. The
  // second has neither property set and keeps none.
  const char* wanted[] = {"count", "On", nullptr};
  cmpi::TResultCollector result;
  CMPIStatus status = mi->ft->enumerateInstances(mi, cmpi::GetContext(), result.Get(), op, wanted);
  EXPECT_EQ(status.rc, CMPI_RC_OK);
  EXPECT_TRUE(result.Done());
  ASSERT_EQ(result.Instances().size(), 2u);
  EXPECT_EQ(result.Instances()[0]->ft->getPropertyCount(result.Instances()[0], nullptr), 2u);
  EXPECT_EQ(result.Instances()[1]->ft->getPropertyCount(result.Instances()[1], nullptr), 0u);
  op->ft->release(op);
  mi->ft->cleanup(mi, cmpi::GetContext(), 0);
}

TEST_F(CmpiAdapter, ProviderExceptionsBecomeFailures) {
  g_probe.throwInEnum = true;
  auto provider = Open();
  std::vector<cmpi::THostInstance> instances;
  cmpi::THostStatus status = provider->EnumerateInstances("root/test", "Probe", instances);
  EXPECT_EQ(status.rc, CMPI_RC_ERR_FAILED);
  // The message joins the provider name, the operation and the exception's text.
  EXPECT_EQ(status.message, "Probe_Provider: enumerate instances: probe broke");
  EXPECT_TRUE(instances.empty());
}

TEST_F(CmpiAdapter, KitStatusesMapToCmpiStatuses) {
  auto provider = Open();
  // 0 maps to OK and the unsupported codes map to not supported. Every other value, negative or
  // unknown like 77, maps to failed.
  const std::pair<int, CMPIrc> cases[] = {{0, CMPI_RC_OK},
                                          {GET_INSTANCE_UNSUPPORTED, CMPI_RC_ERR_NOT_SUPPORTED},
                                          {INVOKE_METHOD_UNSUPPORTED, CMPI_RC_ERR_NOT_SUPPORTED},
                                          {-1, CMPI_RC_ERR_FAILED},
                                          {77, CMPI_RC_ERR_FAILED}};
  for (const auto& [kit, rc] : cases) {
    g_probe.status = kit;
    EXPECT_EQ(provider->GetInstance("root/test", "Probe").rc, rc) << kit;
    EXPECT_EQ(provider->InvokeMethod("root/test", "Probe", "Any").rc, rc) << kit;
    std::vector<cmpi::THostInstance> instances;
    EXPECT_EQ(provider->EnumerateInstances("root/test", "Probe", instances).rc, rc) << kit;
    EXPECT_EQ(instances.size(), 2u) << kit;  // delivered before the status
  }
  EXPECT_EQ(provider->CreateInstance("root/test", "Probe").rc, CMPI_RC_ERR_NOT_SUPPORTED);
  // A class other than kProbe is refused with an invalid-class status.
  EXPECT_EQ(provider->GetInstance("root/test", "Other").rc, CMPI_RC_ERR_INVALID_CLASS);
}

TEST_F(CmpiAdapter, KeysOfTheObjectPathReachTheProvider) {
  auto* mi = static_cast<CMPIInstanceMI*>(Make(CIMPLE_MI_INSTANCE));
  const CMPIBroker* broker = cmpi::GetBroker();
  CMPIObjectPath* op = broker->eft->newObjectPath(broker, "root/test", "Probe", nullptr);
  CMPIValue key;
  key.string = broker->eft->newString(broker, "k9", nullptr);
  // The key is added as "KEY" while the property is "Key". lastKey shows that the lookup ignores
  // case.
  op->ft->addKey(op, "KEY", &key, CMPI_string);
  key.string->ft->release(key.string);
  cmpi::TResultCollector result;
  CMPIStatus status = mi->ft->getInstance(mi, cmpi::GetContext(), result.Get(), op, nullptr);
  EXPECT_EQ(status.rc, CMPI_RC_OK);
  EXPECT_EQ(g_probe.lastKey, "k9");
  ASSERT_EQ(result.Instances().size(), 1u);

  // A key of the wrong type is refused, not misread.
  CMPIValue number;
  number.uint32 = 9;
  // Replacing the key with a uint32 value under the same name must give a type mismatch, not a
  // misread string.
  op->ft->addKey(op, "Key", &number, CMPI_uint32);
  status = mi->ft->getInstance(mi, cmpi::GetContext(), result.Get(), op, nullptr);
  EXPECT_EQ(status.rc, CMPI_RC_ERR_TYPE_MISMATCH);
  cmpi::ReleaseStatus(status);
  op->ft->release(op);
  mi->ft->cleanup(mi, cmpi::GetContext(), 0);
}

TEST_F(CmpiAdapter, ProviderLivesWhileAnInterfaceIsInUse) {
  auto* instanceMI = static_cast<CMPIInstanceMI*>(Make(CIMPLE_MI_INSTANCE));
  auto* methodMI = static_cast<CMPIMethodMI*>(Make(CIMPLE_MI_METHOD));
  EXPECT_EQ(g_probe.creates, 1);
  EXPECT_EQ(g_probe.loads, 1);
  // The method interface still uses the provider, so this cleanup must not unload it.
  EXPECT_EQ(instanceMI->ft->cleanup(instanceMI, cmpi::GetContext(), 0).rc, CMPI_RC_OK);
  EXPECT_EQ(g_probe.unloads, 0);
  // The last interface is cleaned up, so the provider is unloaded and destroyed.
  EXPECT_EQ(methodMI->ft->cleanup(methodMI, cmpi::GetContext(), 0).rc, CMPI_RC_OK);
  EXPECT_EQ(g_probe.unloads, 1);
  EXPECT_EQ(g_probe.destroys, 1);
  // The block is free again: a new interface makes a new provider.
  auto* again = static_cast<CMPIInstanceMI*>(Make(CIMPLE_MI_INSTANCE));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(g_probe.creates, 2);
  again->ft->cleanup(again, cmpi::GetContext(), 0);
  EXPECT_EQ(g_probe.destroys, 2);
}

TEST_F(CmpiAdapter, RefusesUnusableArguments) {
  g_probe.loadStatus = -1;
  EXPECT_EQ(Make(CIMPLE_MI_INSTANCE), nullptr);  // load failed: provider destroyed again
  EXPECT_EQ(g_probe.creates, 1);
  EXPECT_EQ(g_probe.destroys, 1);
  g_probe.loadStatus = 0;

  // result points at g_probe so the test can see that every refused call leaves it untouched.
  void* result = &g_probe;
  const CMPIBroker* broker = cmpi::GetBroker();
  // The refused cases are, in turn: unknown adapter kind 'X', unknown interface kind 'Z', null
  // storage, a misaligned block and a null broker.
  EXPECT_EQ(cimple_cmpi_adapter('X', g_storage, &g_registration, broker, nullptr, "P",
                                CIMPLE_MI_INSTANCE, &result),
            -1);
  EXPECT_EQ(cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, g_storage, &g_registration, broker, nullptr,
                                "P", 'Z', &result),
            -1);
  EXPECT_EQ(cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, nullptr, &g_registration, broker, nullptr,
                                "P", CIMPLE_MI_INSTANCE, &result),
            -1);
  EXPECT_EQ(cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, g_storage + 1, &g_registration, broker,
                                nullptr, "P", CIMPLE_MI_INSTANCE, &result),
            -1);
  EXPECT_EQ(cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, g_storage, &g_registration, nullptr, nullptr,
                                "P", CIMPLE_MI_INSTANCE, &result),
            -1);
  EXPECT_EQ(result, &g_probe);
  // None of the refused calls created a provider.
  EXPECT_EQ(g_probe.creates, 1);
}

}  // namespace
}  // namespace cimple
