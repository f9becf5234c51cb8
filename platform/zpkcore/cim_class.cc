/*
 * Keeps one CIM class's qualifiers and property declarations, and gives a declaration of another
 * namespace a second home through a view. Property declarations sit in a vector in declaration
 * order, and a name map gives each name's position there, so every lookup by name goes through the
 * map and returns the vector's element. Both class types hold their namespace only weakly.
 * Enumeration goes through one helper that locks that namespace and hands the work to it, filtered
 * by class name. Instances are bound to the class object through shared_from_this, so a class must
 * be owned by a shared_ptr before it can allocate one.
 */
#include "platform/zpkcore/cim_class.h"

#include <algorithm>

#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// The lock holds the namespace alive for the whole enumeration. A vanished namespace throws
// kInvalidState instead of returning false, because false already means the callback stopped the
// walk.
bool EnumerateIn(const std::weak_ptr<ICIMNamespace>& owner, const std::string& className,
                 const TCIMInstanceCallback& callback, int flag, const TCIMParams& params) {
  auto ns = owner.lock();
  if (!ns) {
    throw TZPKException(TZPKStatusCode::kInvalidState,
                        "the namespace of class " + className + " no longer exists");
  }
  return ns->EnumerateInstances(className, callback, flag, params);
}

}  // namespace

TCIMClass::TCIMClass(std::string name, std::string superClass,
                     std::weak_ptr<ICIMNamespace> nameSpace)
    : name_(std::move(name)), superClass_(std::move(superClass)), namespace_(std::move(nameSpace)) {
  // Only the class name is checked; an empty superclass is allowed and marks a root class.
  if (name_.empty()) throw TZPKException(TZPKStatusCode::kInvalidParameter, "empty class name");
}

std::shared_ptr<ICIMQualifier> TCIMClass::GetQualifier(const std::string& name,
                                                       const TCIMParams&) const {
  // The parameter map is unused; the second argument is text naming this class, handed to the
  // qualifier list along with the name.
  return qualifiers_.Get(name, "class " + name_);
}

std::shared_ptr<ICIMQualifier> TCIMClass::AddQualifier(const std::string& name, TCIMValue value,
                                                       const TCIMQualifierFlavor& flavor,
                                                       const TCIMParams&) {
  return qualifiers_.Add(name, std::move(value), flavor);
}

std::shared_ptr<ICIMPropertyDecl> TCIMClass::AddPropertyDecl(const std::string& name, int type,
                                                             const TCIMParams&) {
  if (name.empty()) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "empty property name in class " + name_);
  }
  // A redeclaration builds a fresh declaration with the stored spelling and the new type and puts
  // it in the same slot, so the index in propertyIndex_ stays valid. Settings of the old
  // declaration are not carried over. Handles returned earlier still point at the old object.
  auto it = propertyIndex_.find(name);
  if (it != propertyIndex_.end()) {
    auto& slot = properties_[static_cast<size_t>(it->second)];
    slot = std::make_shared<TCIMPropertyDecl>(slot->GetName(), type);
    return slot;
  }
  // The index is taken before push_back, so it equals the new element's position: with 3
  // declarations the new one gets index 3.
  propertyIndex_.emplace(name, static_cast<int>(properties_.size()));
  properties_.push_back(std::make_shared<TCIMPropertyDecl>(name, type));
  return properties_.back();
}

std::shared_ptr<ICIMPropertyDecl> TCIMClass::GetPropertyDecl(const std::string& name,
                                                             const TCIMParams&) const {
  auto decl = FindPropertyDecl(name);
  if (!decl) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        "property " + name + " is not declared in class " + name_);
  }
  return decl;
}

std::shared_ptr<ICIMPropertyDecl> TCIMClass::FindPropertyDecl(const std::string& name) const {
  int index = FindPropertyIndex(name);
  // An unknown name yields null here; GetPropertyDecl turns that null into kNotFound.
  return index < 0 ? nullptr : properties_[static_cast<size_t>(index)];
}

int TCIMClass::FindPropertyIndex(const std::string& name) const {
  auto it = propertyIndex_.find(name);
  return it == propertyIndex_.end() ? -1 : it->second;
}

std::vector<std::string> TCIMClass::GetKeyNames() const {
  std::vector<std::string> keys;
  for (const auto& p : properties_) {
    if (p->IsKey()) keys.push_back(p->GetName());
  }
  // The sort makes the result independent of declaration order.
  std::sort(keys.begin(), keys.end(), TCIMNameLess());
  return keys;
}

std::shared_ptr<ICIMInstance> TCIMClass::AllocateInstance(const TCIMParams&) {
  // The new instance holds this class through shared_from_this, so the class must already be owned
  // by a shared_ptr.
  return TCIMInstance::Make(shared_from_this(), 0);
}

bool TCIMClass::EnumerateInstances(const TCIMInstanceCallback& callback, int flag,
                                   const TCIMParams& params) {
  return EnumerateIn(namespace_, name_, callback, flag, params);
}

// The instance is made from the view, not from decl_, so its class is the view, and that class's
// namespace is the offering namespace.
std::shared_ptr<ICIMInstance> TCIMClassView::AllocateInstance(const TCIMParams&) {
  return TCIMInstance::Make(shared_from_this(), 0);
}

bool TCIMClassView::EnumerateInstances(const TCIMInstanceCallback& callback, int flag,
                                       const TCIMParams& params) {
  // The view's own namespace is asked, under the declaration's class name.
  return EnumerateIn(namespace_, GetName(), callback, flag, params);
}

}  // namespace NORXZPK20
