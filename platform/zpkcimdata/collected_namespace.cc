#include "platform/zpkcimdata/collected_namespace.h"

#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkcore/cim_type.h"
#include "platform/zpkcore/root_object.h"

namespace NORXZPK20 {

namespace {

std::shared_ptr<ICIMClass> DeclareClass(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                        const TCollectedData& facts, const std::string& name) {
  auto cls = nameSpace->AllocateClass(name, "");
  for (const auto& fact : facts) {
    if (fact.className != name) continue;
    for (const auto& property : fact.properties) {
      if (cls->FindPropertyDecl(property.name)) continue;
      cls->AddPropertyDecl(property.name, TCIMTypes::FromName(property.type).value_or(kCIMString));
    }
  }
  return cls;
}

}  // namespace

size_t AddCollectedInstances(const std::shared_ptr<ICIMNamespace>& nameSpace,
                             const TCollectedData& facts) {
  for (const auto& name : ClassNamesOf(facts)) {
    if (!nameSpace->FindClass(name)) DeclareClass(nameSpace, facts, name);
  }
  for (const auto& fact : facts) {
    auto instance = nameSpace->GetClass(fact.className)->AllocateInstance();
    for (const auto& property : fact.properties) {
      int type = instance->GetClassDecl()->GetPropertyDecl(property.name)->GetType();
      instance->SetProperty(property.name, TCIMValue::FromText(type, property.value));
    }
    nameSpace->ModifyInstance(instance);
  }
  return facts.size();
}

TCollectedData InstancesOf(const std::shared_ptr<ICIMNamespace>& nameSpace) {
  TCollectedData view;
  nameSpace->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
    nameSpace->EnumerateInstances(cls->GetName(), [&](const std::shared_ptr<ICIMInstance>& instance) {
      TCollectedInstance item{instance->GetClassName(), {}};
      instance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
        if (!value.IsNull()) item.properties.push_back({decl.GetName(), TCIMTypes::Name(decl.GetType()), value.ToString()});
      });
      view.push_back(std::move(item));
      return true;
    }, kCIMEnumShallow);
    return true;
  });
  return view;
}

std::shared_ptr<ICIMNamespace> NewCollectionNamespace() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
      {}, 0, "root/collected");
}

}  // namespace NORXZPK20
