/*
 * Tests over static meta data: kBase is abstract with three properties, kDerived redefines "name"
 * as a key and adds three defaulted properties and a method, and kLink is an association with one
 * reference. They check feature order and keys, method lookup, is_a, null and default slots, typed
 * property lookup and Datetime validation. Instance_Ptr pairs create with destroy.
 */
#include "platform/cimple/instance.h"

#include <gtest/gtest.h>

#include <memory>

namespace cimple {
namespace {

const Meta_Property kBaseProps[] = {{"Caption", STRING}, {"Name", STRING}, {"Codes", UINT16, FLAG_ARRAY}};
// The fields are positional: name, flags, superclass, properties and their count, references and
// count, methods and count.
const Meta_Class kBase = {"Test_Base", FLAG_ABSTRACT, nullptr, kBaseProps, 3, nullptr, 0, nullptr, 0};
const Meta_Property kDerivedProps[] = {
    {"name", STRING, FLAG_KEY},  // declared again: now a key, in the inherited place
    {"Timeout", DATETIME, 0, "00000000000500.000000:000"},
    {"Enabled", BOOLEAN, 0, "true"},
    {"Level", SINT8, 0, "-3"}};
const Meta_Method kDerivedMethods[] = {{"Reset", UINT32}};
const Meta_Class kDerived = {"Test_Derived", 0, &kBase, kDerivedProps, 4, nullptr, 0,
                             kDerivedMethods, 1};
const Meta_Reference kLinkRefs[] = {{"Target", &kDerived, FLAG_KEY}};
const Meta_Class kLink = {"Test_Link", FLAG_ASSOCIATION, nullptr, nullptr, 0, kLinkRefs, 1,
                          nullptr, 0};

using Instance_Ptr = std::unique_ptr<Instance, void (*)(Instance*)>;

TEST(CimpleMeta, SubclassFeaturesReplaceInheritedOnesInPlace) {
  std::vector<std::string> names;
  std::vector<bool> keys;
  for (const Meta_Feature_Ref& f : all_features(&kDerived)) {
    names.push_back(f.name());
    keys.push_back(f.is_key());
  }
  // The redefined "name" takes the place of "Name" at index 1, and the new properties follow the
  // inherited ones.
  EXPECT_EQ(names, (std::vector<std::string>{"Caption", "name", "Codes", "Timeout", "Enabled", "Level"}));
  EXPECT_EQ(keys, (std::vector<bool>{false, true, false, false, false, false}));
  // Method lookup ignores case and sees methods declared on the class itself; the base class does
  // not see its subclass's methods.
  EXPECT_NE(find_method(&kDerived, "RESET"), nullptr);
  EXPECT_EQ(find_method(&kBase, "Reset"), nullptr);
  EXPECT_TRUE(is_a(&kDerived, &kBase));
  EXPECT_FALSE(is_a(&kBase, &kDerived));
}

TEST(CimpleInstance, NewInstancesAreNullUnlessDefaultsAreAsked) {
  Instance_Ptr plain(create(&kDerived, false), destroy);
  for (const Slot& slot : plain->slots()) EXPECT_TRUE(slot.is_null()) << slot.name();

  Instance_Ptr withDefaults(create(&kDerived, true), destroy);
  EXPECT_EQ(withDefaults->property<Datetime>("Timeout")->value.text(), "00000000000500.000000:000");
  EXPECT_TRUE(withDefaults->property<bool>("Enabled")->value);
  EXPECT_EQ(withDefaults->property<std::int8_t>("Level")->value, -3);
  // The redefined "name" has no default, so it stays null even when defaults are asked for.
  EXPECT_TRUE(withDefaults->property<String>("Name")->null);

  Instance_Ptr link(create(&kLink, false), destroy);
  ASSERT_EQ(link->slots().size(), 1u);
  // The single reference slot holds Property<Ref> and is found by its name in another case.
  EXPECT_NE(link->property<Ref>("target"), nullptr);
}

TEST(CimpleInstance, PropertiesAreFoundByNameAndType) {
  Instance_Ptr instance(create(&kDerived, false), destroy);
  Property<String>* name = instance->property<String>("NAME");
  ASSERT_NE(name, nullptr);
  name->value.assign("adapter");
  // Writing the value does not clear the null flag; that is done separately here.
  name->null = false;
  EXPECT_EQ(instance->property<String>("Name")->value, String("adapter"));
  // A type that differs from the slot's variant alternative gives nullptr rather than a
  // conversion.
  EXPECT_EQ(instance->property<std::uint32_t>("Name"), nullptr);  // wrong type
  // An array property is stored as Property<Array<T>>, so asking for its element type finds
  // nothing.
  EXPECT_EQ(instance->property<String>("Codes"), nullptr);        // an array
  EXPECT_NE(instance->property<Array<std::uint16_t>>("Codes"), nullptr);
  EXPECT_EQ(instance->property<String>("Missing"), nullptr);
}

TEST(CimpleDatetime, OnlyTheCimForms) {
  EXPECT_TRUE(Datetime::valid("20240102030405.123456+060"));
  EXPECT_TRUE(Datetime::valid("20240102030405.123456-300"));
  EXPECT_TRUE(Datetime::valid("00000001020304.000000:000"));
  // These are refused for being empty, one character short, having a comma at 14, having a letter
  // among the digits, and a ':' without "000".
  for (const char* bad : {"", "20240102030405.123456+06", "20240102030405,123456+060",
                          "2024010203040x.123456+060", "00000001020304.000000:001"}) {
    EXPECT_FALSE(Datetime::valid(bad)) << bad;
    EXPECT_THROW(Datetime{bad}, std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace cimple
