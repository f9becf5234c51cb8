#include "platform/zpkcore/cim_inmem_namespace.h"

#include <gtest/gtest.h>

#include "platform/zpkcore/cim_test_util.h"

namespace NORXZPK20 {
namespace {

class InMemNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_ = NewInMem();
    auto disk = ns_->AllocateClass("Disk", "");
    disk->AddPropertyDecl("DeviceID", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
    disk->AddPropertyDecl("Model", kCIMString);
    auto level = disk->AddPropertyDecl("Level", kCIMUint16);
    const std::string names[] = {"Alpha", "Beta", "Gamma"};
    level->AddQualifier("Values", TCIMValue(kCIMStringArray, 3, names));
    auto nvme = ns_->AllocateClass("NVMeDisk", "Disk");
    for (const auto& decl : disk->GetPropertyDecls()) {
      auto copy = nvme->AddPropertyDecl(decl->GetName(), decl->GetType());
      if (decl->IsKey()) copy->AddQualifier("Key", TCIMValue::Boolean(true));
    }
    auto log = ns_->AllocateClass("LogEntry", "");  // no keys
    log->AddPropertyDecl("Text", kCIMString);
  }

  std::shared_ptr<ICIMInstance> Disk(const std::string& id, const std::string& model,
                                     const std::string& cls = "Disk") {
    return AddInstance(*ns_, cls, {{"DeviceID", TCIMValue(id)}, {"Model", TCIMValue(model)}});
  }

  std::shared_ptr<ICIMNamespace> ns_;
};

TEST_F(InMemNamespace, UnknownClassAndPropertiesThrowNotFound) {
  EXPECT_EQ(StatusOf([&] { ns_->GetClass("Tape"); }), TZPKStatusCode::kNotFound);
  EXPECT_EQ(StatusOf([&] { ns_->EnumerateInstances("Tape", [](auto&) { return true; }, 1); }),
            TZPKStatusCode::kNotFound);
  EXPECT_EQ(ns_->FindClass("Tape"), nullptr);

  auto disk = Disk("d1", "X100");
  // Declared but never set: a property whose value is null (and typed).
  const TCIMValue& level = disk->GetProperty("Level")->GetValue();
  EXPECT_TRUE(level.IsNull());
  EXPECT_EQ(level.GetType(), kCIMUint16);
  EXPECT_EQ(StatusOf([&] { disk->GetProperty("Firmware"); }), TZPKStatusCode::kNotFound);
  EXPECT_EQ(StatusOf([&] { disk->SetProperty("Firmware", TCIMValue("1")); }),
            TZPKStatusCode::kNotFound);
  EXPECT_EQ(StatusOf([&] { disk->GetClassDecl()->GetPropertyDecl("Firmware"); }),
            TZPKStatusCode::kNotFound);
  EXPECT_EQ(StatusOf([&] { disk->GetClassDecl()->GetPropertyDecl("Model")->GetQualifier("Values"); }),
            TZPKStatusCode::kNotFound);
}

TEST_F(InMemNamespace, NamesIgnoreCaseAndKeepTheSpellingDeclaredFirst) {
  // Redefinitions in another case replace in place and keep the first spelling.
  ns_->AllocateQualifierDecl("Key", kCIMBoolean);
  ns_->AllocateQualifierDecl("KEY", kCIMBoolean);
  std::vector<std::string> decls;
  ns_->EnumerateQualifierDecls([&](const auto& d) { return decls.push_back(d->GetName()), true; });
  EXPECT_EQ(decls, (std::vector<std::string>{"Key"}));
  auto disk = ns_->GetClass("disk");
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->GetName(), "Disk");
  disk->AddPropertyDecl("MODEL", kCIMString);
  EXPECT_EQ(disk->GetPropertyDecls().size(), 3u);
  EXPECT_EQ(disk->GetPropertyDecls()[1]->GetName(), "Model");
  disk->GetPropertyDecl("level")->AddQualifier("VALUES", TCIMValue(kCIMStringArray, std::vector<TCIMValue>{}));
  ASSERT_EQ(disk->GetPropertyDecl("Level")->GetQualifiers().size(), 1u);
  EXPECT_EQ(disk->GetPropertyDecl("Level")->GetQualifiers()[0]->GetName(), "Values");
  EXPECT_TRUE(disk->GetPropertyDecl("deviceid")->IsKey());

  // A key qualifier spelt in capitals makes a key.
  auto tape = ns_->AllocateClass("Tape", "");
  tape->AddPropertyDecl("Serial", kCIMString)->AddQualifier("KEY", TCIMValue::Boolean(true));
  EXPECT_EQ(tape->GetKeyNames(), (std::vector<std::string>{"Serial"}));
  ns_->AllocateClass("TAPE", "");
  std::vector<std::string> classes;
  ns_->EnumerateClasses([&](const auto& c) { return classes.push_back(c->GetName()), true; });
  EXPECT_EQ(classes, (std::vector<std::string>{"Disk", "NVMeDisk", "LogEntry", "Tape"}));

  // Instances: properties, paths, replacement by keys and enumeration in any case.
  auto nvme = AddInstance(*ns_, "NVMEDISK", {{"deviceID", TCIMValue("n1")}, {"MODEL", TCIMValue("X")}});
  EXPECT_EQ(nvme->GetClassName(), "NVMeDisk");
  EXPECT_EQ(nvme->GetProperty("Model")->GetName(), "Model");
  TCIMReference path("DISK");
  path.AddKey("DEVICEID", TCIMValue("n1"));
  path.AddKey("deviceid", TCIMValue("n1"));  // the same binding
  EXPECT_EQ(path.GetKeys().size(), 1u);
  EXPECT_EQ(ns_->GetInstance(path), nvme);
  TCIMReference same("disk");
  same.AddKey("DeviceID", TCIMValue("n1"));
  EXPECT_TRUE(path == same);
  TCIMReference otherValue("Disk");
  otherValue.AddKey("DeviceID", TCIMValue("N1"));  // key values keep their case
  EXPECT_FALSE(path == otherValue);
  EXPECT_EQ(StatusOf([&] { ns_->GetInstance(otherValue); }), TZPKStatusCode::kNotFound);

  AddInstance(*ns_, "nvmedisk", {{"DEVICEID", TCIMValue("n1")}, {"model", TCIMValue("Y")}});
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("DISK"), "MODEL"), (std::vector<std::string>{"Y"}));
  EXPECT_TRUE(TCIMSchemaHelper::IsA(*ns_, "nvmedisk", "DISK"));
}

TEST_F(InMemNamespace, SetPropertyConvertsToTheDeclaredType) {
  auto disk = Disk("d1", "X100");
  disk->SetProperty("Level", TCIMValue(std::uint64_t{2}));
  EXPECT_EQ(disk->GetProperty("Level")->GetValue().GetType(), kCIMUint16);
  EXPECT_EQ(disk->GetProperty("Level")->GetValue().GetUint16(), 2);
  auto values = disk->GetClassDecl()->GetPropertyDecl("Level")->GetQualifier("Values")->GetValue();
  EXPECT_EQ(values.GetArray()[2].ToString(10), "Gamma");
  EXPECT_EQ(StatusOf([&] { disk->SetProperty("Level", TCIMValue(std::uint64_t{70000})); }),
            TZPKStatusCode::kTypeMismatch);
  EXPECT_EQ(StatusOf([&] { disk->SetProperty("Level", TCIMValue("two")); }),
            TZPKStatusCode::kTypeMismatch);
  // Keys of a stored instance stay as they are: the namespace finds it by them.
  EXPECT_EQ(StatusOf([&] { disk->SetProperty("DeviceID", TCIMValue("d9")); }),
            TZPKStatusCode::kInvalidState);
}

// An instance stores only what it was given: values set in any order, set
// again, set to null or left unset still read in declaration order, with the
// defaults of the class, before and after the namespace takes the instance.
TEST_F(InMemNamespace, InstancesReadInDeclarationOrderWhateverOrderTheyWereSetIn) {
  auto cls = ns_->AllocateClass("Wide", "");
  cls->AddPropertyDecl("Id", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
  for (const char* name : {"P1", "P2", "P3", "P4", "P5", "P6"}) cls->AddPropertyDecl(name, kCIMString);
  cls->GetPropertyDecl("P5")->SetDefaultValue(TCIMValue("five"));
  auto instance = cls->AllocateInstance();
  instance->SetProperty("P6", TCIMValue("6"));
  instance->SetProperty("P2", TCIMValue("2"));
  instance->SetProperty("Id", TCIMValue("w1"));
  instance->SetProperty("P4", TCIMValue());  // set, to null
  instance->SetProperty("P2", TCIMValue("two"));
  auto texts = [](const ICIMInstance& i) {
    std::string all;
    i.ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
      all += decl.GetName() + "=" + (value.IsNull() ? "null" : value.ToString(10)) +
             (i.IsPropertySet(decl.GetName()) ? "! " : " ");
    });
    return all;
  };
  const std::string expected = "Id=w1! P1=null P2=two! P3=null P4=null! P5=five P6=6! ";
  EXPECT_EQ(texts(*instance), expected);
  auto stored = ns_->ModifyInstance(instance);
  EXPECT_EQ(texts(*stored), expected);
  stored->SetProperty("P3", TCIMValue("3"));
  stored->SetProperty("P1", TCIMValue("1"));
  EXPECT_EQ(texts(*ns_->GetInstance(stored->GetReference())),
            "Id=w1! P1=1! P2=two! P3=3! P4=null! P5=five P6=6! ");
  EXPECT_EQ(stored->GetProperty("P5")->GetValue().GetString(), "five");
  EXPECT_EQ(stored->GetProperty("P4")->GetValue().GetType(), kCIMString);
}

TEST_F(InMemNamespace, OrderIsInsertionOrderAcrossDeletesAndReplacements) {
  Disk("d1", "A");
  auto d2 = Disk("d2", "B");
  Disk("d3", "C");
  d2->Delete();
  Disk("d4", "D");
  Disk("d1", "A2");  // same key: replaces d1 in its place
  auto cls = ns_->GetClass("Disk");
  EXPECT_EQ(PropertyTexts(*cls, "Model"), (std::vector<std::string>{"A2", "C", "D"}));
  EXPECT_EQ(StatusOf([&] { d2->Delete(); }), TZPKStatusCode::kNotFound);
  Disk("d2", "B2");  // a deleted key comes back at the end
  EXPECT_EQ(PropertyTexts(*cls, "Model"), (std::vector<std::string>{"A2", "C", "D", "B2"}));

  // Instances of a class without keys never replace each other.
  AddInstance(*ns_, "LogEntry", {{"Text", TCIMValue("same")}});
  AddInstance(*ns_, "LogEntry", {{"Text", TCIMValue("same")}});
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("LogEntry"), "Text").size(), 2u);
}

// Deleting most of a class closes the gaps the deletes leave: what stays keeps
// its order, is found by its keys and can be deleted or replaced in its place.
TEST_F(InMemNamespace, ManyDeletesKeepOrderAndKeys) {
  std::vector<std::shared_ptr<ICIMInstance>> disks;
  for (int i = 0; i < 200; ++i) disks.push_back(Disk("d" + std::to_string(i), "M" + std::to_string(i)));
  std::vector<std::string> kept;
  for (int i = 0; i < 200; ++i) {
    if (i % 7 == 3) {
      kept.push_back("M" + std::to_string(i));
    } else {
      disks[static_cast<size_t>(i)]->Delete();
    }
  }
  auto cls = ns_->GetClass("Disk");
  EXPECT_EQ(PropertyTexts(*cls, "Model"), kept);
  auto path = [](const std::string& id) {
    TCIMReference p("Disk");
    p.AddKey("DeviceID", TCIMValue(id));
    return p;
  };
  EXPECT_EQ(ns_->GetInstance(path("d101"))->GetProperty("Model")->GetValue().GetString(), "M101");
  EXPECT_EQ(StatusOf([&] { ns_->GetInstance(path("d100")); }), TZPKStatusCode::kNotFound);
  Disk("d10", "M10b");  // replaces in its place
  disks[17]->Delete();
  Disk("d0", "M0b");  // a deleted key comes back at the end
  kept[1] = "M10b";
  kept.erase(kept.begin() + 2);
  kept.push_back("M0b");
  EXPECT_EQ(PropertyTexts(*cls, "Model"), kept);
  EXPECT_EQ(ns_->GetInstance(path("d0"))->GetProperty("Model")->GetValue().GetString(), "M0b");
}

TEST_F(InMemNamespace, DeepEnumerationStopsAndToleratesDeletes) {
  Disk("d1", "A");
  Disk("n1", "N", "NVMeDisk");
  Disk("d2", "B");
  auto cls = ns_->GetClass("Disk");
  EXPECT_EQ(PropertyTexts(*cls, "Model", kCIMEnumDeep), (std::vector<std::string>{"A", "B", "N"}));
  EXPECT_EQ(PropertyTexts(*cls, "Model", kCIMEnumShallow), (std::vector<std::string>{"A", "B"}));

  int seen = 0;
  EXPECT_FALSE(cls->EnumerateInstances([&](auto&) { return ++seen < 2; }, kCIMEnumDeep));
  EXPECT_EQ(seen, 2);

  // Deleting from inside the callback: the first visit also deletes the
  // subclass instance ahead of its turn, which is then not delivered.
  std::vector<std::string> visited;
  cls->EnumerateInstances([&](const std::shared_ptr<ICIMInstance>& i) {
    visited.push_back(i->GetProperty("Model")->GetValue().GetString());
    i->Delete();
    if (visited.size() == 1) {
      TCIMReference n1("NVMeDisk");
      n1.AddKey("DeviceID", TCIMValue("n1"));
      ns_->GetInstance(n1)->Delete();
    }
    return true;
  }, kCIMEnumDeep);
  EXPECT_EQ(visited, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(PropertyTexts(*cls, "Model").empty());
}

TEST_F(InMemNamespace, GetInstanceFindsSubclassesAndRedefiningKeepsInstances) {
  Disk("n1", "N", "NVMeDisk");
  TCIMReference path("Disk");
  path.AddKey("DeviceID", TCIMValue("n1"));
  auto found = ns_->GetInstance(path);
  EXPECT_EQ(found->GetClassName(), "NVMeDisk");
  EXPECT_EQ(found->GetReference().GetPath(), "root/cimv2:NVMeDisk.DeviceID=\"n1\"");
  path.SetNamespace("root/other");
  EXPECT_EQ(StatusOf([&] { ns_->GetInstance(path); }), TZPKStatusCode::kNotFound);

  auto again = ns_->AllocateClass("NVMeDisk", "Disk");  // a redefinition does not throw
  again->AddPropertyDecl("DeviceID", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("Disk"), "DeviceID"), (std::vector<std::string>{"n1"}));
  EXPECT_EQ(ns_->GetClass("NVMeDisk")->GetPropertyDecls().size(), 1u);
}


// Keys declared out of name order, in another case than the path spells
// them: the instance is found, and replaced, by the path's bindings.
TEST_F(InMemNamespace, InstancesOfSeveralKeysAreFoundAndReplacedByTheirPath) {
  auto port = ns_->AllocateClass("Port", "");
  port->AddPropertyDecl("Tag", kCIMUint16)->AddQualifier("Key", TCIMValue::Boolean(true));
  port->AddPropertyDecl("Speed", kCIMUint32);
  port->AddPropertyDecl("adapter", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
  auto add = [&](const std::string& adapter, std::uint64_t tag, std::uint64_t speed) {
    AddInstance(*ns_, "Port",
                {{"adapter", TCIMValue(adapter)},
                 {"Tag", TCIMValue::Unsigned(kCIMUint16, tag)},
                 {"Speed", TCIMValue::Unsigned(kCIMUint32, speed)}});
  };
  for (int i = 0; i < 40; ++i) add("a" + std::to_string(i % 4), static_cast<std::uint64_t>(i / 4), 10);
  add("a1", 3, 99);  // the same keys as the 14th: replaces it
  TCIMReference path("PORT");
  path.AddKey("TAG", TCIMValue::Unsigned(kCIMUint16, 3));
  path.AddKey("Adapter", TCIMValue("a1"));
  EXPECT_EQ(ns_->GetInstance(path)->GetProperty("Speed")->GetValue().GetUint32(), 99u);
  EXPECT_EQ(PropertyTexts(*port, "Speed")[13], "99");
  EXPECT_EQ(PropertyTexts(*port, "Speed").size(), 40u);
}

// Instances of one class in a row, then of another, then of the first again,
// after the namespace was cleared and after the class was defined again: each
// goes to the instances of its class's name, replacing one of equal keys.
TEST_F(InMemNamespace, InstancesAddedInARowGoToTheirClasses) {
  auto add = [&](const std::shared_ptr<ICIMClass>& cls, const std::string& id, const std::string& model) {
    auto instance = TCIMInstance::Make(cls, 2);
    instance->SetProperty("DeviceID", TCIMValue(id));
    instance->SetProperty("Model", TCIMValue(model));
    return ns_->ModifyInstance(instance);
  };
  auto disk = ns_->GetClass("Disk");
  add(disk, "d1", "A");
  add(disk, "d2", "B");
  add(ns_->GetClass("NVMeDisk"), "n1", "C");
  add(disk, "d3", "D");
  add(disk, "d1", "E");
  using Texts = std::vector<std::string>;
  EXPECT_EQ(PropertyTexts(*disk, "Model", kCIMEnumShallow), (Texts{"E", "B", "D"}));
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("NVMeDisk"), "Model"), (Texts{"C"}));
  ns_->ClearInstances();
  add(disk, "d4", "F");
  EXPECT_EQ(PropertyTexts(*disk, "Model", kCIMEnumShallow), (Texts{"F"}));
  auto again = ns_->AllocateClass("DISK", "");
  again->AddPropertyDecl("DeviceID", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
  again->AddPropertyDecl("Model", kCIMString);
  add(again, "d5", "G");
  add(disk, "d6", "H");
  add(again, "d4", "I");
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("Disk"), "Model", kCIMEnumShallow), (Texts{"I", "G", "H"}));
}

// An instance made with room for its values in its own allocation: values
// beyond the room move out, earlier ones stay readable, and the instance is
// stored and replaced like any other (the sanitizer build checks the memory).
TEST_F(InMemNamespace, InstancesMadeWithRoomForTheirValuesGrowBeyondIt) {
  auto cls = ns_->GetClass("Disk");
  ASSERT_TRUE(TCIMInstance::IsModelClass(*cls));
  for (std::size_t room : {0u, 1u, 2u, 3u}) {
    auto instance = TCIMInstance::Make(cls, room);
    instance->SetProperty("Model", TCIMValue("a model name longer than a short string"));
    instance->SetProperty("DeviceID", TCIMValue("d" + std::to_string(room)));
    instance->SetProperty("Level", TCIMValue::Unsigned(kCIMUint16, room));
    auto stored = ns_->ModifyInstance(instance);
    EXPECT_EQ(stored->GetProperty("Model")->GetValue().GetString(), "a model name longer than a short string");
    EXPECT_EQ(stored->GetProperty("Level")->GetValue().GetUint16(), room);
  }
  EXPECT_EQ(PropertyTexts(*cls, "DeviceID", kCIMEnumShallow), (std::vector<std::string>{"d0", "d1", "d2", "d3"}));
  Disk("d2", "replaced");
  EXPECT_EQ(PropertyTexts(*cls, "Model", kCIMEnumShallow)[2], "replaced");
}

// Values given together, as a reader gives them: in declaration order and of
// the declared type they go straight in; out of order, twice, of another type
// or beyond the room made, each is set as SetProperty sets it.
TEST_F(InMemNamespace, ValuesGivenTogetherReadAsIfSetOneByOne) {
  auto cls = ns_->GetClass("Disk");  // DeviceID (key), Model, Level (uint16)
  using TValues = std::vector<std::pair<std::size_t, TCIMValue>>;
  struct TCase {
    std::size_t room;
    TValues values;
    std::string expected;
  };
  const TCase cases[] = {
      {3, {{0, TCIMValue("d1")}, {1, TCIMValue("M1")}, {2, TCIMValue::Unsigned(kCIMUint16, 2)}}, "d1 M1 2 "},
      {3, {{2, TCIMValue::Unsigned(kCIMUint16, 5)}, {0, TCIMValue("d2")}}, "d2 null 5 "},
      {2, {{0, TCIMValue("d3")}, {1, TCIMValue("A")}, {1, TCIMValue("B")}, {2, TCIMValue(std::uint64_t{7})}}, "d3 B 7 "},
      {0, {{1, TCIMValue("M4")}, {0, TCIMValue("d4")}}, "d4 M4 null "},
  };
  for (const TCase& c : cases) {
    auto instance = TCIMInstance::Make(cls, c.room);
    TValues values = c.values;
    instance->SetPropertiesAt(values);
    EXPECT_TRUE(values.empty());
    std::string texts;
    instance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
      EXPECT_TRUE(value.IsNull() || value.GetType() == decl.GetType()) << decl.GetName();
      texts += (value.IsNull() ? "null" : value.ToString(10)) + " ";
    });
    EXPECT_EQ(texts, c.expected);
  }
  TValues unfit{{0, TCIMValue("d5")}, {2, TCIMValue("two")}};
  EXPECT_EQ(StatusOf([&] { TCIMInstance::Make(cls, 2)->SetPropertiesAt(unfit); }), TZPKStatusCode::kTypeMismatch);
  // A stored instance keeps its keys, however its values are given.
  auto stored = TCIMInstance::Own(Disk("d6", "M6").get());
  TValues same{{0, TCIMValue("d6")}, {2, TCIMValue::Unsigned(kCIMUint16, 6)}};
  stored->SetPropertiesAt(same);
  EXPECT_EQ(stored->ValueAt(2).GetUint16(), 6);
  TValues rekey{{0, TCIMValue("d7")}};
  EXPECT_EQ(StatusOf([&] { stored->SetPropertiesAt(rekey); }), TZPKStatusCode::kInvalidState);
  EXPECT_EQ(stored->ValueAt(0).GetString(), "d6");
}

// An instance that outlives its namespace is in none; one made later (most
// likely where the old one was) does not take it for its own.
TEST_F(InMemNamespace, InstancesOutlivingTheirNamespaceAreInNone) {
  auto kept = Disk("d1", "A");
  ns_.reset();
  EXPECT_FALSE(TCIMInstance::Own(kept.get())->IsAttached());
  EXPECT_EQ(kept->GetNamespace(), nullptr);
  EXPECT_EQ(StatusOf([&] { kept->Delete(); }), TZPKStatusCode::kNotFound);
  SetUp();
  ns_->ModifyInstance(kept);
  EXPECT_EQ(PropertyTexts(*ns_->GetClass("Disk"), "DeviceID"), (std::vector<std::string>{"d1"}));
  EXPECT_EQ(ns_->GetInstance(kept->GetReference())->GetProperty("Model")->GetValue().GetString(), "A");
}

}  // namespace
}  // namespace NORXZPK20
