/*
 * Exercises the provider manager through the process-wide instance, so families registered here
 * stay registered for the whole run and each name can be registered successfully only once.
 * TFakeModule declares one keyed class on its first declaration and serves fixed instances from a
 * private in-memory namespace; TBrokenModule fails declaration and flags any later request for
 * instances. ModuleNamespace builds a module namespace directly instead of through
 * CreateNamespace, so no library loading or first-use source runs there.
 */
#include "platform/zpkcore/cim_namespace_provider.h"

#include <gtest/gtest.h>

#include "platform/zpkcore/cim_module_namespace.h"
#include "platform/zpkcore/cim_test_util.h"

namespace NORXZPK20 {
namespace {

// A provider module serving one class with fixed instances.
class TFakeModule : public ICIMProviderModule {
 public:
  TFakeModule(std::string className, std::vector<std::string> ids)
      : className_(std::move(className)), ids_(std::move(ids)) {}
  std::string GetName() const override { return "fake-" + className_; }
  void DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema, const TCIMParams&) override {
    // Returning early when the class exists keeps a second declaration from replacing data_ and
    // its instances.
    if (schema->FindClass(className_)) return;
    auto cls = schema->AllocateClass(className_, "");
    // Id is the key, so each id in ids_ gives a distinct instance.
    cls->AddPropertyDecl("Id", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
    data_ = NewInMem();
    // data_ gets its own copy of the class so instances of it can be made there.
    TCIMCopy::CopyClass(*cls, data_);
    for (const auto& id : ids_) AddInstance(*data_, className_, {{"Id", TCIMValue(id)}});
  }
  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          const TCIMParams&) override {
    // Returning true for other classes contributes nothing without stopping the enumeration.
    if (className != className_) return true;
    return data_->EnumerateInstances(className, callback, kCIMEnumShallow);
  }

 private:
  std::string className_;
  std::vector<std::string> ids_;
  std::shared_ptr<ICIMNamespace> data_;
};

class TBrokenModule : public ICIMProviderModule {
 public:
  std::string GetName() const override { return "broken"; }
  void DeclareClasses(const std::shared_ptr<ICIMNamespace>&, const TCIMParams&) override {
    // UnionRoutesByProviderId still expects results from a namespace holding this module, so a
    // throwing declaration must not spoil the other modules.
    throw TZPKException(TZPKStatusCode::kFileNotFound, "profile");
  }
  bool EnumerateInstances(const std::string&, const TCIMInstanceCallback&, const TCIMParams&) override {
    ADD_FAILURE() << "a module left out is never asked";
    return true;
  }
};

// The same object production code uses; state left by one test is seen by the next.
TNamespaceProviderManager& Manager() { return *TRootObject::GetNamespaceProviderManager(); }

std::shared_ptr<TModuleNamespace> ModuleNamespace(const std::string& family,
                                                  std::vector<std::shared_ptr<ICIMProviderModule>> modules) {
  // The provider pointer only labels the namespace; the repository is a fresh in-memory namespace
  // and there is no output namespace.
  auto ns = std::make_shared<TModuleNamespace>("root/cimv2", Manager().GetProvider(family).get(), 0,
                                               NewInMem(), std::weak_ptr<ICIMNamespace>());
  for (const auto& m : modules) ns->AddProviderModule(m);
  return ns;
}

std::vector<std::string> Ids(ICIMClass& cls) { return PropertyTexts(cls, "Id"); }

TEST(NamespaceProviders, CreationParametersAreNamespaceHandles) {
  auto repo = NewInMem();
  auto& union_ = *Manager().GetProvider("union");
  EXPECT_EQ(StatusOf([&] { union_.CreateNamespace({}, 0, "root/cimv2"); }),
            TZPKStatusCode::kInvalidParameter);
  // The address form of a namespace reference is refused, not dereferenced.
  TCIMParams address{{"repository", TCIMValue(reinterpret_cast<std::uint64_t>(&repo))}};
  EXPECT_EQ(StatusOf([&] { union_.CreateNamespace(address, 0, "root/cimv2"); }),
            TZPKStatusCode::kInvalidParameter);
  EXPECT_EQ(StatusOf([&] { Manager().GetProvider("wmi"); }), TZPKStatusCode::kNotFound);

  auto ns = union_.CreateNamespace({{"repository", TCIMValue::Namespace(repo)}}, 1, "root/cimv2");
  EXPECT_EQ(ns->GetName(), "root/cimv2");
  EXPECT_EQ(ns->GetNamespaceProvider()->GetName(), "union");
  EXPECT_EQ(ns->GetCreationFlag(), 1);
}

TEST(NamespaceProviders, ARegisteredFamilyServesItsModulesFromItsFirstNamespaceOn) {
  auto calls = std::make_shared<int>(0);
  // ASSERT because the name can be registered only once per process; repeating the test in the
  // same run fails here.
  ASSERT_TRUE(Manager().RegisterModuleProvider("registered", [calls] {
    ++*calls;
    return std::vector<std::shared_ptr<ICIMProviderModule>>{
        std::make_shared<TFakeModule>("Listed", std::vector<std::string>{"l1"})};
  }));
  // A name is registered once; the built-in providers stay as they are.
  EXPECT_FALSE(Manager().RegisterModuleProvider("registered"));
  // Built-in providers sit in the same map, so their names are taken too.
  EXPECT_FALSE(Manager().RegisterModuleProvider("plugin"));
  // Added before the first namespace, so both namespaces below serve it along with the listed
  // module.
  Manager().AddProviderModule("registered",
                              std::make_shared<TFakeModule>("Added", std::vector<std::string>{"a1"}));

  auto& provider = *Manager().GetProvider("registered");
  EXPECT_EQ(provider.GetName(), "registered");
  auto upcall = NewInMem();
  const TCIMParams params{{"repository", TCIMValue::Namespace(NewInMem())},
                          {"upcall", TCIMValue::Namespace(upcall)}};
  auto first = provider.CreateNamespace(params, 0, "root/cimv2");
  auto second = provider.CreateNamespace(params, 0, "root/cimv2");
  // Two namespaces were created but the source ran once.
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(first->GetUpcallNamespace(), upcall);
  EXPECT_EQ(Ids(*second->GetClass("Listed")), (std::vector<std::string>{"l1"}));
  EXPECT_EQ(Ids(*second->GetClass("Added")), (std::vector<std::string>{"a1"}));
  // Module namespaces serve instances from modules and refuse ClearInstances with kNotSupported.
  EXPECT_EQ(StatusOf([&] { second->ClearInstances(); }), TZPKStatusCode::kNotSupported);
  // A missing repository is still refused after the first namespace was created.
  EXPECT_EQ(StatusOf([&] { provider.CreateNamespace({}, 0, "root/cimv2"); }),
            TZPKStatusCode::kInvalidParameter);
}

TEST(NamespaceProviders, AFailingModuleSourceLeavesItsFamilyEmptyButUsable) {
  // The return type is spelled out because a lambda that only throws cannot deduce it.
  ASSERT_TRUE(Manager().RegisterModuleProvider("failing", []() -> std::vector<std::shared_ptr<ICIMProviderModule>> {
    throw TZPKException(TZPKStatusCode::kFileNotFound, "provider list");
  }));
  auto ns = Manager().GetProvider("failing")->CreateNamespace(
      {{"repository", TCIMValue::Namespace(NewInMem())}}, 0, "root/cimv2");
  int classes = 0;
  // The source's exception was logged, not rethrown; the namespace is empty but enumerates
  // normally.
  EXPECT_TRUE(ns->EnumerateClasses([&](auto&) { return ++classes, true; }));
  EXPECT_EQ(classes, 0);
  EXPECT_EQ(StatusOf([&] { ns->GetClass("Listed"); }), TZPKStatusCode::kNotFound);
}

TEST(NamespaceProviders, UnionRoutesByProviderId) {
  auto repo = NewInMem();
  auto unionNs = Manager().GetProvider("union")->CreateNamespace(
      {{"repository", TCIMValue::Namespace(repo)}}, 0, "root/cimv2");
  auto plugin = ModuleNamespace("plugin", {std::make_shared<TFakeModule>("Drv", std::vector<std::string>{"pl1", "pl2"}),
                                           std::make_shared<TBrokenModule>()});
  // The result is ignored; ModuleNamespace only needs the provider to exist.
  Manager().RegisterModuleProvider("second");
  auto second = ModuleNamespace("second", {std::make_shared<TFakeModule>("Drv", std::vector<std::string>{"cm1"}),
                                           std::make_shared<TFakeModule>("Hba", std::vector<std::string>{"h1"})});
  unionNs->AddUnderlyingNamespace(plugin);
  unionNs->AddUnderlyingNamespace(second);

  // nspID picks the member whose provider has that name.
  auto viaPlugin = unionNs->GetClass("Drv", {{"nspID", TCIMValue("plugin")}});
  EXPECT_EQ(Ids(*viaPlugin), (std::vector<std::string>{"pl1", "pl2"}));
  EXPECT_EQ(Ids(*unionNs->GetClass("Drv", {{"nspID", TCIMValue("second")}})),
            (std::vector<std::string>{"cm1"}));
  // Without nspID the members are combined in the order they were added: pl1 and pl2 from
  // "plugin", then cm1 from "second".
  EXPECT_EQ(Ids(*unionNs->GetClass("Drv")), (std::vector<std::string>{"pl1", "pl2", "cm1"}));
  // Hba is served only by "second", so restricting to "plugin" finds nothing.
  EXPECT_EQ(StatusOf([&] { unionNs->GetClass("Hba", {{"nspID", TCIMValue("plugin")}}); }),
            TZPKStatusCode::kNotFound);
  // An unknown provider id gives kNotFound instead of falling back to every member.
  EXPECT_EQ(StatusOf([&] { unionNs->GetClass("Drv", {{"nspID", TCIMValue("wmi")}}); }),
            TZPKStatusCode::kNotFound);

  // The instances served belong to the provider namespace, copies go anywhere.
  auto container = NewInMem();
  viaPlugin->EnumerateInstances([&](const std::shared_ptr<ICIMInstance>& i) {
    EXPECT_EQ(i->GetNamespace(), plugin);
    TCIMCopy::CopyInstance(i, container);
    return true;
  }, kCIMEnumDeep);
  EXPECT_EQ(Ids(*container->GetClass("Drv")), (std::vector<std::string>{"pl1", "pl2"}));

  // Classes of the union are the repository's and those of every member.
  TCIMCopy::CopyClasses(unionNs, container, false);
  EXPECT_NE(container->FindClass("Hba"), nullptr);
  // A union cannot become its own member.
  EXPECT_EQ(StatusOf([&] { unionNs->AddUnderlyingNamespace(unionNs); }),
            TZPKStatusCode::kInvalidParameter);
}

}  // namespace
}  // namespace NORXZPK20
