/*
 * Serves a repository namespace's classes wrapped in TCIMClassView objects tied to this namespace,
 * and passes qualifier declarations straight through. Instances come from the provider modules
 * anew on every enumeration and are copied onto this namespace's class views. A lookup by path is
 * an enumeration that compares key texts. Deleting, modifying and clearing go to NotSupported.
 */
#include "platform/zpkcore/cim_module_namespace.h"

#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_schema_helper.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TModuleNamespace::TModuleNamespace(std::string name, ICIMNamespaceProvider* provider, int flag,
                                   std::shared_ptr<ICIMNamespace> repository,
                                   std::weak_ptr<ICIMNamespace> output)
    : TCIMNamespaceBase(std::move(name), provider, flag),
      repository_(std::move(repository)),
      output_(std::move(output)) {}

bool TModuleNamespace::AddProviderModule(const std::shared_ptr<ICIMProviderModule>& module) {
  // This is the name that gets logged when GetName itself throws.
  std::string name = "?";
  try {
    name = module->GetName();
    module->DeclareClasses(repository_);
  } catch (const std::exception& e) {
    TRootObject::GetCoreLogger()->Log(
        0, "TModuleNamespace::AddProviderModule(): provider module " + name + " left out: " + e.what());
    return false;
  }
  // A module is kept only after DeclareClasses succeeded, so a module left out is never asked for
  // instances.
  modules_.push_back(module);
  return true;
}

std::shared_ptr<ICIMClass> TModuleNamespace::AllocateClass(const std::string& name,
                                                           const std::string& superClass,
                                                           const TCIMParams& params) {
  // The repository makes the class; the view wraps it with WeakSelf so that it appears to belong
  // to this namespace.
  return std::make_shared<TCIMClassView>(repository_->AllocateClass(name, superClass, params),
                                         WeakSelf());
}

std::shared_ptr<ICIMClass> TModuleNamespace::FindClass(const std::string& name, const TCIMParams&) {
  auto cls = repository_->FindClass(name);
  return cls ? std::make_shared<TCIMClassView>(cls, WeakSelf()) : nullptr;
}

bool TModuleNamespace::EnumerateClasses(const TCIMClassCallback& callback, const TCIMParams&) {
  return repository_->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
    return callback(std::make_shared<TCIMClassView>(cls, WeakSelf()));
  });
}

std::shared_ptr<ICIMQualifierDecl> TModuleNamespace::AllocateQualifierDecl(const std::string& name,
                                                                           int type,
                                                                           const TCIMParams& params) {
  return repository_->AllocateQualifierDecl(name, type, params);
}

std::shared_ptr<ICIMQualifierDecl> TModuleNamespace::GetQualifierDecl(const std::string& name,
                                                                      const TCIMParams& params) {
  return repository_->GetQualifierDecl(name, params);
}

bool TModuleNamespace::EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                                               const TCIMParams& params) {
  return repository_->EnumerateQualifierDecls(callback, params);
}

std::shared_ptr<ICIMInstance> TModuleNamespace::GetInstance(const TCIMReference& path,
                                                            const TCIMParams&) {
  // Only a path naming this namespace or none, a class the repository knows and at least one key
  // is searched; any other path ends in kNotFound.
  if ((path.GetNamespace().empty() || path.GetNamespace() == GetName()) &&
      repository_->FindClass(path.GetClassName()) && !path.GetKeys().empty()) {
    const std::string key = path.GetKeyText();
    std::shared_ptr<ICIMInstance> found;
    // This is a deep enumeration of the class and its subclasses, so each lookup costs a full pass
    // until the first instance whose reference has the same key text.
    EnumerateInstances(
        path.GetClassName(),
        [&](const std::shared_ptr<ICIMInstance>& instance) {
          if (instance->GetReference().GetKeyText() != key) return true;
          found = instance;
          return false;
        },
        kCIMEnumDeep);
    if (found) return found;
  }
  // This is also reached when no served instance matched.
  throw TZPKException(TZPKStatusCode::kNotFound, "instance " + path.GetPath());
}

void TModuleNamespace::DeleteInstance(const std::shared_ptr<ICIMInstance>&, const TCIMParams&) {
  NotSupported("DeleteInstance");
}

std::shared_ptr<ICIMInstance> TModuleNamespace::ModifyInstance(const std::shared_ptr<ICIMInstance>&,
                                                               const TCIMParams&) {
  NotSupported("ModifyInstance");
}

void TModuleNamespace::ClearInstances(const TCIMParams&) { NotSupported("ClearInstances"); }

bool TModuleNamespace::EnumerateInstances(const std::string& className,
                                          const TCIMInstanceCallback& callback, int flag,
                                          const TCIMParams& params) {
  // An unknown class goes to ClassNotFound before any module is asked.
  if (!repository_->FindClass(className)) ClassNotFound(className);
  std::vector<std::string> names{className};
  // A deep enumeration adds every other repository class that IsA `className`. For example, if B
  // derives from A, enumerating A covers names {A, B}. CIMNamesEqual keeps A from being listed
  // twice.
  if (flag == kCIMEnumDeep) {
    repository_->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
      if (!CIMNamesEqual(cls->GetName(), className) && TCIMSchemaHelper::IsA(*repository_, cls->GetName(), className)) {
        names.push_back(cls->GetName());
      }
      return true;
    });
  }
  for (const std::string& name : names) {
    // One view per class name is shared by all modules.
    auto view = FindClass(name);
    for (const auto& module : modules_) {
      bool goOn = module->EnumerateInstances(
          name,
          [&](const std::shared_ptr<ICIMInstance>& served) {
            // Rebuilt on this namespace's class, so it belongs here.
            auto instance = view->AllocateInstance();
            served->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
              // Only non-null values of properties the view declares are copied; every other
              // property stays at its default.
              if (!value.IsNull() && view->FindPropertyIndex(decl.GetName()) >= 0) {
                instance->SetProperty(decl.GetName(), value);
              }
            });
            return callback(instance);
          },
          params);
      // Once a callback returns false, no further module or class is asked, and the enumeration
      // reports false.
      if (!goOn) return false;
    }
  }
  return true;
}

}  // namespace NORXZPK20
