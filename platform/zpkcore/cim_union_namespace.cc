/*
 * Serves a union namespace. Every call first asks Members for the namespaces it may reach: the
 * repository and then the underlying ones, or only one provider's namespaces when "nspID" routes
 * it. Lookups take the first member that answers, and enumerations visit each member in turn while
 * skipping names an earlier member gave. Classes are wrapped in a TCIMClassView bound to this
 * union, so calls made on them come back here; routed lookups are the exception. A lookup that
 * finds nothing raises kNotFound, and any other error from a member propagates.
 */
#include "platform/zpkcore/cim_union_namespace.h"

#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// The provider named by "nspID", or "" when the parameter is absent.
std::string ProviderIdOf(const TCIMParams& params) {
  auto it = params.find(TUnionNamespace::kProviderIdParam);
  // Without nspID the call is not routed, and the empty text means exactly that to the callers.
  if (it == params.end()) return {};
  // A present nspID must be a non-null string; any other value is rejected rather than ignored.
  if (it->second.IsNull() || it->second.GetType() != kCIMString) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "nspID must be a text");
  }
  return it->second.GetString();
}

bool IsNotFound(const TZPKException& e) { return e.GetStatus() == TZPKStatusCode::kNotFound; }

}  // namespace

TUnionNamespace::TUnionNamespace(std::string name, ICIMNamespaceProvider* provider, int flag,
                                 std::shared_ptr<ICIMNamespace> repository)
    : TCIMNamespaceBase(std::move(name), provider, flag), repository_(std::move(repository)) {}

void TUnionNamespace::AddUnderlyingNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                             const TCIMParams&) {
  // The repository is already the first member of every unrouted call, so adding it again would
  // list it twice. Adding this union itself would send each lookup back into the union.
  if (!nameSpace || nameSpace.get() == this || nameSpace == repository_) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "a union cannot hold itself, its repository or nothing");
  }
  for (const auto& existing : underlying_) {
    // The same namespace added again, compared by pointer, is ignored, so each member is asked
    // once per call.
    if (existing == nameSpace) return;
  }
  underlying_.push_back(nameSpace);
}

std::vector<std::shared_ptr<ICIMNamespace>> TUnionNamespace::Members(const TCIMParams& params) const {
  const std::string family = ProviderIdOf(params);
  std::vector<std::shared_ptr<ICIMNamespace>> members;
  // Only unrouted calls reach the repository. A routed call never does, even if the repository's
  // own provider has the requested name.
  if (family.empty()) members.push_back(repository_);
  for (const auto& ns : underlying_) {
    // A namespace with no provider never matches a routed call.
    if (family.empty() ||
        (ns->GetNamespaceProvider() && ns->GetNamespaceProvider()->GetName() == family)) {
      members.push_back(ns);
    }
  }
  return members;
}

std::shared_ptr<ICIMClass> TUnionNamespace::AllocateClass(const std::string& name,
                                                          const std::string& superClass,
                                                          const TCIMParams& params) {
  // A new class is always made in the repository, and the view ties it to this union.
  return std::make_shared<TCIMClassView>(repository_->AllocateClass(name, superClass, params),
                                         WeakSelf());
}

std::shared_ptr<ICIMClass> TUnionNamespace::GetClass(const std::string& name,
                                                     const TCIMParams& params) {
  auto cls = FindClass(name, params);
  if (!cls) {
    // The provider goes into the message, for example "class X in namespace root/cimv2 (provider
    // cmpi)".
    std::string family = ProviderIdOf(params);
    throw TZPKException(TZPKStatusCode::kNotFound,
                        "class " + name + " in namespace " + GetName() +
                            (family.empty() ? "" : " (provider " + family + ")"));
  }
  return cls;
}

std::shared_ptr<ICIMClass> TUnionNamespace::FindClass(const std::string& name,
                                                      const TCIMParams& params) {
  const bool routed = !ProviderIdOf(params).empty();
  for (const auto& ns : Members(params)) {
    // The member is asked without params because routing has already picked the members. The first
    // member that defines the name wins, so the repository shadows underlying namespaces.
    if (auto cls = ns->FindClass(name)) {
      // Routed lookups give the provider's class, so its enumeration stays there.
      return routed ? cls : std::make_shared<TCIMClassView>(cls, WeakSelf());
    }
  }
  return nullptr;
}

bool TUnionNamespace::EnumerateClasses(const TCIMClassCallback& callback, const TCIMParams& params) {
  TCIMNameSet seen;
  for (const auto& ns : Members(params)) {
    bool goOn = ns->EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
      // A name already given by an earlier member is skipped, but true is returned so that
      // member's enumeration goes on.
      if (!seen.insert(cls->GetName()).second) return true;
      return callback(std::make_shared<TCIMClassView>(cls, WeakSelf()));
    });
    // A member returns false only when the caller's callback asked to stop, and then no later
    // member is visited.
    if (!goOn) return false;
  }
  return true;
}

std::shared_ptr<ICIMQualifierDecl> TUnionNamespace::AllocateQualifierDecl(const std::string& name,
                                                                          int type,
                                                                          const TCIMParams& params) {
  return repository_->AllocateQualifierDecl(name, type, params);
}

std::shared_ptr<ICIMQualifierDecl> TUnionNamespace::GetQualifierDecl(const std::string& name,
                                                                     const TCIMParams& params) {
  for (const auto& ns : Members(params)) {
    try {
      // The first declaration found wins, and the repository comes first in an unrouted call.
      return ns->GetQualifierDecl(name);
    } catch (const TZPKException& e) {
      // Only kNotFound moves on to the next member; any other status ends the call.
      if (!IsNotFound(e)) throw;
    }
  }
  throw TZPKException(TZPKStatusCode::kNotFound, "qualifier declaration " + name);
}

bool TUnionNamespace::EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                                              const TCIMParams& params) {
  TCIMNameSet seen;
  for (const auto& ns : Members(params)) {
    bool goOn = ns->EnumerateQualifierDecls([&](const std::shared_ptr<ICIMQualifierDecl>& decl) {
      // Declarations are passed on as they are. A repeated name returns true without calling back,
      // and false from the callback stops the enumeration.
      return !seen.insert(decl->GetName()).second || callback(decl);
    });
    if (!goOn) return false;
  }
  return true;
}

std::shared_ptr<ICIMInstance> TUnionNamespace::GetInstance(const TCIMReference& path,
                                                           const TCIMParams& params) {
  for (const auto& ns : Members(params)) {
    // A member that does not define the class is skipped, so only namespaces that know the class
    // are asked for its instance.
    if (!ns->FindClass(path.GetClassName())) continue;
    try {
      return ns->GetInstance(path);
    } catch (const TZPKException& e) {
      // kNotFound from one member lets the next member with the same class try.
      if (!IsNotFound(e)) throw;
    }
  }
  throw TZPKException(TZPKStatusCode::kNotFound, "instance " + path.GetPath());
}

void TUnionNamespace::DeleteInstance(const std::shared_ptr<ICIMInstance>& instance,
                                     const TCIMParams& params) {
  // The instance names its own namespace, and the delete goes only there. When routing leaves that
  // namespace out, for example a repository instance under nspID, the result is kNotFound.
  auto owner = instance->GetNamespace();
  for (const auto& ns : Members(params)) {
    if (ns == owner) return ns->DeleteInstance(instance);
  }
  throw TZPKException(TZPKStatusCode::kNotFound,
                      "instance of " + instance->GetClassName() + " is not in " + GetName());
}

std::shared_ptr<ICIMInstance> TUnionNamespace::ModifyInstance(
    const std::shared_ptr<ICIMInstance>& instance, const TCIMParams& params) {
  for (const auto& ns : Members(params)) {
    // The first member that defines the class stores the instance. A class defined in both the
    // repository and an underlying namespace is therefore written to the repository.
    if (ns->FindClass(instance->GetClassName())) return ns->ModifyInstance(instance);
  }
  ClassNotFound(instance->GetClassName());
}

// Only the repository's instances are cleared. The underlying namespaces keep theirs, and params
// are passed on without routing.
void TUnionNamespace::ClearInstances(const TCIMParams& params) { repository_->ClearInstances(params); }

bool TUnionNamespace::EnumerateInstances(const std::string& className,
                                         const TCIMInstanceCallback& callback, int flag,
                                         const TCIMParams& params) {
  bool known = false;
  // Every member that defines the class enumerates in turn, so a class known in two members yields
  // the instances of both. The instances reach the callback unwrapped.
  for (const auto& ns : Members(params)) {
    if (!ns->FindClass(className)) continue;
    known = true;
    if (!ns->EnumerateInstances(className, callback, flag)) return false;
  }
  // The class counts as unknown only when no reachable member defines it. A known class with no
  // instances returns true.
  if (!known) ClassNotFound(className);
  return true;
}

}  // namespace NORXZPK20
