/*
 * Checks that the "cmpi" namespace provider is registered only once, and that a namespace created
 * from it serves no classes when there is no provider list beside the test. The namespace is given
 * in-memory repository and upcall namespaces.
 */
#include "platform/cmpi/cmpi_provider_module.h"

#include <gtest/gtest.h>

#include "platform/testing/status_of.h"
#include "platform/zpkcore/zpkcore.h"

namespace cmpi {
namespace {

using namespace NORXZPK20;

TEST(CmpiNamespaceProvider, IsRegisteredOnceAndCreatableWithoutAProviderList) {
  TNamespaceProviderManager& manager = *TRootObject::GetNamespaceProviderManager();
  RegisterNamespaceProvider();
  RegisterNamespaceProvider();  // a second caller changes nothing
  EXPECT_FALSE(manager.RegisterModuleProvider("cmpi"));

  // The test's own directory holds no provider list: the namespace serves nothing.
  auto repository = manager.GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
  auto upcall = manager.GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
  auto ns = manager.GetProvider("cmpi")->CreateNamespace(
      {{"repository", TCIMValue::Namespace(repository)}, {"upcall", TCIMValue::Namespace(upcall)}}, 0,
      "root/cimv2");
  EXPECT_EQ(ns->GetNamespaceProvider()->GetName(), "cmpi");
  EXPECT_EQ(ns->GetUpcallNamespace(), upcall);
  // With no provider list, no module declares ELXHBA_Product, so the lookup ends in kNotFound.
  EXPECT_EQ(StatusOf([&] { ns->GetClass("ELXHBA_Product"); }), TZPKStatusCode::kNotFound);
  int classes = 0;
  // Counts every class the enumeration reports; with no modules the count stays at zero.
  EXPECT_TRUE(ns->EnumerateClasses([&](auto&) { return ++classes, true; }));
  EXPECT_EQ(classes, 0);
}

}  // namespace
}  // namespace cmpi
