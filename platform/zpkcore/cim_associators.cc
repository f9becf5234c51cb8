#include "platform/zpkcore/cim_associators.h"

#include <unordered_set>
#include <vector>

#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_schema_helper.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

bool TCIMAssociators::RefersTo(const TCIMReference& reference, const ICIMInstance& instance,
                               ICIMNamespace& nameSpace) {
  if (!reference.GetNamespace().empty() && reference.GetNamespace() != nameSpace.GetName()) {
    return false;
  }
  if (!CIMNamesEqual(reference.GetClassName(), instance.GetClassName()) &&
      !TCIMSchemaHelper::IsA(nameSpace, instance.GetClassName(), reference.GetClassName())) {
    return false;
  }
  return reference.GetKeyText() == instance.GetReference().GetKeyText();
}

bool TCIMAssociators::Associators(const std::shared_ptr<ICIMInstance>& instance,
                                  const TCIMInstanceCallback& callback,
                                  const std::string& assocClass, const std::string& resultClass,
                                  const std::string& role, const std::string& resultRole,
                                  const TCIMParams&) {
  auto ns = instance->GetNamespace();
  if (!ns) {
    throw TZPKException(TZPKStatusCode::kInvalidState,
                        "instance of " + instance->GetClassName() + " has no namespace");
  }
  std::vector<std::string> assocClasses;
  if (!assocClass.empty()) {
    assocClasses.push_back(assocClass);
  } else {
    ns->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
      // Top association classes only: the deep enumeration below covers their subclasses.
      if (!cls->IsAssociation()) return true;
      auto super = cls->GetSuperClassName().empty() ? nullptr : ns->FindClass(cls->GetSuperClassName());
      if (!super || !super->IsAssociation()) assocClasses.push_back(cls->GetName());
      return true;
    });
  }

  std::unordered_set<std::string> delivered;
  bool goOn = true;
  for (const std::string& name : assocClasses) {
    ns->EnumerateInstances(
        name,
        [&](const std::shared_ptr<ICIMInstance>& association) {
          std::vector<std::pair<const ICIMPropertyDecl*, const TCIMValue*>> refs;
          association->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
            if (decl.GetType() == kCIMReference && !value.IsNull()) refs.emplace_back(&decl, &value);
          });
          for (const auto& [decl, value] : refs) {
            if (!role.empty() && !CIMNamesEqual(decl->GetName(), role)) continue;
            if (!RefersTo(value->GetReference(), *instance, *ns)) continue;
            for (const auto& [otherDecl, otherValue] : refs) {
              if (otherDecl == decl) continue;
              if (!resultRole.empty() && !CIMNamesEqual(otherDecl->GetName(), resultRole)) continue;
              std::shared_ptr<ICIMInstance> target;
              try {
                target = ns->GetInstance(otherValue->GetReference());
              } catch (const TZPKException& e) {
                if (e.GetStatus() == TZPKStatusCode::kNotFound) continue;  // a dangling reference
                throw;
              }
              if (!resultClass.empty() &&
                  !TCIMSchemaHelper::IsA(*ns, target->GetClassName(), resultClass)) {
                continue;
              }
              std::string identity = CIMNameKey(target->GetClassName()) + '.' + target->GetReference().GetKeyText();
              if (!delivered.insert(identity).second) continue;
              if (!callback(target)) {
                goOn = false;
                return false;
              }
            }
          }
          return true;
        },
        kCIMEnumDeep);
    if (!goOn) break;
  }
  return goOn;
}

}  // namespace NORXZPK20
