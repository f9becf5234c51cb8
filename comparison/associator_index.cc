#include "comparison/associator_index.h"

#include <unordered_set>

#include "platform/zpkcore/cim_schema_helper.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::ICIMPropertyDecl;
using NORXZPK20::TCIMSchemaHelper;
using NORXZPK20::TCIMValue;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

AssociatorIndex::AssociatorIndex(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace,
                                 std::string assoc, std::string result)
    : ns(std::move(nameSpace)), association(std::move(assoc)), resultClass(std::move(result)) {
  Build();
}

bool AssociatorIndex::IsA(const std::string& className, const std::string& ancestor) {
  if (className == ancestor) return true;
  auto key = std::make_pair(className, ancestor);
  auto it = isA.find(key);
  if (it != isA.end()) return it->second;
  bool answer = TCIMSchemaHelper::IsA(*ns, className, ancestor);
  isA.emplace(key, answer);
  return answer;
}

void AssociatorIndex::Build() {
  try {
    ns->EnumerateInstances(
        association,
        [&](const std::shared_ptr<ICIMInstance>& assocInstance) {
          std::vector<const TCIMValue*> refs;
          assocInstance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
            if (decl.GetType() == NORXZPK20::kCIMReference && !value.IsNull()) refs.push_back(&value);
          });
          // The other ends are looked up once and shared by the links of this instance.
          std::vector<End> resolved(refs.size());
          std::vector<bool> keep(refs.size(), false);
          for (size_t i = 0; i < refs.size(); ++i) {
            try {
              resolved[i].instance = ns->GetInstance(refs[i]->GetReference());
            } catch (const TZPKException& e) {
              if (e.GetStatus() == TZPKStatusCode::kNotFound) continue;  // a dangling reference
              resolved[i].failure = std::current_exception();
              keep[i] = true;
              continue;
            }
            if (!resultClass.empty() && !IsA(resolved[i].instance->GetClassName(), resultClass)) {
              continue;
            }
            resolved[i].identity = resolved[i].instance->GetClassName() + '.' +
                                   resolved[i].instance->GetReference().GetKeyText();
            keep[i] = true;
          }
          for (size_t i = 0; i < refs.size(); ++i) {
            const auto& reference = refs[i]->GetReference();
            Link link{reference.GetClassName(),
                      reference.GetNamespace().empty() || reference.GetNamespace() == ns->GetName(),
                      {}};
            for (size_t j = 0; j < refs.size(); ++j) {
              if (j != i && keep[j]) link.ends.push_back(resolved[j]);
            }
            links[reference.GetKeyText()].push_back(std::move(link));
          }
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  } catch (...) {
    enumerationFailure = std::current_exception();
  }
}

InstanceList AssociatorIndex::Associated(const std::shared_ptr<ICIMInstance>& instance) {
  auto instanceNs = instance->GetNamespace();
  if (!instanceNs) {
    throw TZPKException(TZPKStatusCode::kInvalidState,
                        "instance of " + instance->GetClassName() + " has no namespace");
  }
  // Not an instance of the indexed namespace: ask it directly.
  if (instanceNs != ns) return AssociatorsOf(instance, association, resultClass);
  InstanceList result;
  auto it = links.find(instance->GetReference().GetKeyText());
  if (it != links.end()) {
    std::unordered_set<std::string> delivered;
    for (const Link& link : it->second) {
      if (!link.sameNamespace) continue;
      if (link.referencedClass != instance->GetClassName() &&
          !IsA(instance->GetClassName(), link.referencedClass)) {
        continue;
      }
      for (const End& end : link.ends) {
        if (end.failure) std::rethrow_exception(end.failure);
        if (!delivered.insert(end.identity).second) continue;
        result.push_back(end.instance);
      }
    }
  }
  if (enumerationFailure) std::rethrow_exception(enumerationFailure);
  return result;
}
