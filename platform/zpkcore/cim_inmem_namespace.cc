#include "platform/zpkcore/cim_inmem_namespace.h"

#include <algorithm>
#include <functional>

#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_reference.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// The key text of a stored instance, as its reference gives it (key
// bindings in the order of their names), built from its values without
// building the reference, into `text`, whose room is kept from one
// instance to the next; empty for a class without keys.
void KeyTextInto(const TCIMInstance& instance, std::string& text) {
  text.clear();
  const auto& decls = instance.Class().GetPropertyDecls();
  constexpr std::size_t kMaxKeys = 16;
  std::size_t keys[kMaxKeys];
  std::size_t count = 0;
  for (std::size_t i = 0; i < decls.size(); ++i) {
    if (!decls[i]->IsKey()) continue;
    if (count == kMaxKeys) {
      text = instance.GetReference().GetKeyText();
      return;
    }
    // In name order: classes have one key or a few.
    std::size_t at = count++;
    for (; at > 0 && TCIMNameLess()(decls[i]->GetName(), decls[keys[at - 1]]->GetName()); --at) {
      keys[at] = keys[at - 1];
    }
    keys[at] = i;
  }
  for (std::size_t k = 0; k < count; ++k) {
    TCIMReference::AppendKeyText(text, decls[keys[k]]->GetName(), instance.ValueAt(keys[k]));
  }
}

std::size_t KeyHash(const std::string& key) { return std::hash<std::string>()(key); }

// How many instances ahead of a walk over a store's instances their memory is prefetched.
constexpr std::size_t kAhead = 8;

// Holes are closed once there are this many and they are the most of a store.
constexpr std::size_t kMinHolesToCompact = 32;

}  // namespace

TInMemNamespace::TInMemNamespace(std::string name, ICIMNamespaceProvider* provider, int flag)
    : TCIMNamespaceBase(std::move(name), provider, flag) {}

TInMemNamespace::~TInMemNamespace() {
  // Instances that outlive the namespace must not look attached to one
  // made later at its address.
  ClearInstances();
}

std::shared_ptr<ICIMClass> TInMemNamespace::AllocateClass(const std::string& name,
                                                          const std::string& superClass,
                                                          const TCIMParams&) {
  auto it = classes_.find(name);
  if (it == classes_.end()) {
    it = classes_.emplace(name, std::make_shared<TCIMClass>(name, superClass, WeakSelf())).first;
    classOrder_.push_back(name);
  } else {
    it->second = std::make_shared<TCIMClass>(it->first, superClass, WeakSelf());
  }
  subclassesStale_ = true;
  return it->second;
}

std::shared_ptr<ICIMClass> TInMemNamespace::FindClass(const std::string& name, const TCIMParams&) {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

bool TInMemNamespace::EnumerateClasses(const TCIMClassCallback& callback, const TCIMParams&) {
  // Each class after its superclass chain; iterative, as a document may
  // chain any number of classes, and cycle-safe.
  std::vector<std::shared_ptr<ICIMClass>> ordered;
  ordered.reserve(classOrder_.size());
  TCIMNameSet placed;
  for (const std::string& name : classOrder_) {
    std::vector<std::string> chain;
    TCIMNameSet inChain;
    for (std::string current = name; !current.empty() && placed.count(current) == 0 &&
                                      classes_.count(current) != 0 && inChain.insert(current).second;
         current = classes_.at(current)->GetSuperClassName()) {
      chain.push_back(current);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      placed.insert(*it);
      ordered.push_back(classes_.at(*it));
    }
  }
  for (const auto& cls : ordered) {
    if (!callback(cls)) return false;
  }
  return true;
}

std::shared_ptr<ICIMQualifierDecl> TInMemNamespace::AllocateQualifierDecl(const std::string& name,
                                                                          int type,
                                                                          const TCIMParams&) {
  if (name.empty()) throw TZPKException(TZPKStatusCode::kInvalidParameter, "empty qualifier name");
  for (auto& existing : qualifierDecls_) {
    if (CIMNamesEqual(existing->GetName(), name)) {
      existing = std::make_shared<TCIMQualifierDecl>(existing->GetName(), type);
      return existing;
    }
  }
  qualifierDecls_.push_back(std::make_shared<TCIMQualifierDecl>(name, type));
  return qualifierDecls_.back();
}

std::shared_ptr<ICIMQualifierDecl> TInMemNamespace::GetQualifierDecl(const std::string& name,
                                                                     const TCIMParams&) {
  for (const auto& decl : qualifierDecls_) {
    if (CIMNamesEqual(decl->GetName(), name)) return decl;
  }
  throw TZPKException(TZPKStatusCode::kNotFound, "qualifier declaration " + name);
}

bool TInMemNamespace::EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                                              const TCIMParams&) {
  auto snapshot = qualifierDecls_;
  for (const auto& decl : snapshot) {
    if (!callback(decl)) return false;
  }
  return true;
}

const std::vector<std::string>& TInMemNamespace::Subclasses(const std::string& className) {
  if (subclassesStale_) {
    subclasses_.clear();
    for (const std::string& name : classOrder_) {
      const std::string& super = classes_.at(name)->GetSuperClassName();
      if (!super.empty()) subclasses_[super].push_back(name);
    }
    subclassesStale_ = false;
  }
  static const std::vector<std::string> kNone;
  auto it = subclasses_.find(className);
  return it == subclasses_.end() ? kNone : it->second;
}

std::vector<std::string> TInMemNamespace::ClassAndSubclasses(const std::string& className) {
  std::vector<std::string> names{className};
  TCIMNameSet seen{className};
  for (size_t i = 0; i < names.size(); ++i) {
    for (const std::string& sub : Subclasses(names[i])) {
      if (seen.insert(sub).second) names.push_back(sub);
    }
  }
  return names;
}

std::shared_ptr<ICIMInstance> TInMemNamespace::GetInstance(const TCIMReference& path,
                                                           const TCIMParams&) {
  if (!path.GetNamespace().empty() && path.GetNamespace() != GetName()) {
    throw TZPKException(TZPKStatusCode::kNotFound,
                        path.GetPath() + " names another namespace than " + GetName());
  }
  if (classes_.count(path.GetClassName()) != 0 && !path.GetKeys().empty()) {
    // The key text in text kept for it, as GetKeyText gives it; the class
    // itself is searched first, and its subclasses only when it has some.
    keyText_.clear();
    for (const auto& [name, value] : path.GetKeys()) TCIMReference::AppendKeyText(keyText_, name, value);
    auto own = instances_.find(path.GetClassName());
    if (own != instances_.end()) {
      if (auto hit = FindByKey(own->second, keyText_)) return hit;
    }
    if (!Subclasses(path.GetClassName()).empty()) {
      const std::vector<std::string> names = ClassAndSubclasses(path.GetClassName());
      for (std::size_t i = 1; i < names.size(); ++i) {
        auto store = instances_.find(names[i]);
        if (store == instances_.end()) continue;
        if (auto hit = FindByKey(store->second, keyText_)) return hit;
      }
    }
  }
  throw TZPKException(TZPKStatusCode::kNotFound, "instance " + path.GetPath());
}

void TInMemNamespace::DeleteInstance(const std::shared_ptr<ICIMInstance>& instance,
                                     const TCIMParams&) {
  std::shared_ptr<TCIMInstance> stored = std::dynamic_pointer_cast<TCIMInstance>(instance);
  if (!stored || !stored->IsAttachedTo(this)) {
    // Another object that names a stored instance by its keys.
    auto cls = FindClass(instance->GetClassName());
    if (!cls || cls->GetKeyNames().empty()) {
      throw TZPKException(TZPKStatusCode::kNotFound,
                          "instance of " + instance->GetClassName() + " is not in " + GetName());
    }
    stored = std::dynamic_pointer_cast<TCIMInstance>(GetInstance(instance->GetReference()));
  }
  TInstanceStore& store = instances_[stored->GetClassName()];
  const std::uint64_t slot = stored->GetSlot();
  if (slot >= store.bySlot.size() || store.bySlot[slot] != stored) {
    throw TZPKException(TZPKStatusCode::kNotFound, "instance " + stored->GetReference().GetPath());
  }
  KeyTextInto(*stored, keyText_);
  if (!keyText_.empty()) store.byKey.Erase(KeyHash(keyText_), slot);
  store.bySlot[slot] = nullptr;
  ++store.holes;
  stored->Detach();
  CompactIfSparse(store);
}

std::shared_ptr<TCIMInstance> TInMemNamespace::FindByKey(const TInstanceStore& store, const std::string& key) {
  const std::uint64_t slot = store.byKey.Find(KeyHash(key), [&](std::uint64_t candidate) {
    KeyTextInto(*store.bySlot[candidate], probeText_);
    return probeText_ == key;
  });
  return slot == TInstanceKeyTable::kNone ? nullptr : store.bySlot[slot];
}

void TInMemNamespace::CompactIfSparse(TInstanceStore& store) {
  if (store.holes < kMinHolesToCompact || store.holes * 2 <= store.bySlot.size()) return;
  std::vector<std::uint64_t> moved(store.bySlot.size());
  std::vector<std::shared_ptr<TCIMInstance>> live;
  live.reserve(store.bySlot.size() - store.holes);
  for (std::size_t slot = 0; slot < store.bySlot.size(); ++slot) {
    if (!store.bySlot[slot]) continue;
    moved[slot] = live.size();
    store.bySlot[slot]->Attach(this, live.size());
    live.push_back(std::move(store.bySlot[slot]));
  }
  store.byKey.Renumber(moved);
  store.bySlot = std::move(live);
  store.holes = 0;
}

std::shared_ptr<TCIMInstance> TInMemNamespace::StorableInstance(
    const std::shared_ptr<ICIMInstance>& instance, const std::shared_ptr<ICIMClass>& cls) {
  auto own = TCIMInstance::Own(instance.get()) ? std::static_pointer_cast<TCIMInstance>(instance) : nullptr;
  if (own && !own->IsAttached()) {
    auto ownClass = own->GetClassDecl();
    if (ownClass->GetNamespace().get() == this) return own;
  }
  // A copy made from this namespace's class: values of properties it does not declare are left out.
  auto copy = std::dynamic_pointer_cast<TCIMInstance>(cls->AllocateInstance());
  instance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
    if ((!value.IsNull() || instance->IsPropertySet(decl.GetName())) &&
        cls->FindPropertyIndex(decl.GetName()) >= 0) {
      copy->SetProperty(decl.GetName(), value);
    }
  });
  return copy;
}

std::shared_ptr<ICIMInstance> TInMemNamespace::ModifyInstance(
    const std::shared_ptr<ICIMInstance>& instance, const TCIMParams&) {
  if (!instance) throw TZPKException(TZPKStatusCode::kInvalidParameter, "null instance");
  TCIMInstance* own = TCIMInstance::Own(instance.get());
  if (own != nullptr && own->IsAttachedTo(this)) return instance;
  std::shared_ptr<TCIMInstance> stored;
  TInstanceStore* found = nullptr;
  if (own != nullptr && !own->IsAttached() && &own->Class() == lastClass_.get()) {
    // Of the class this namespace stored an instance of last, as made: kept as it is.
    stored = std::static_pointer_cast<TCIMInstance>(instance);
    found = lastStore_;
  } else {
    auto cls = FindClass(instance->GetClassName());
    if (!cls) ClassNotFound(instance->GetClassName());
    stored = StorableInstance(instance, cls);
    found = &instances_[stored->GetClassName()];
    lastClass_ = stored.get() == own ? own->GetClassDecl() : nullptr;
    lastStore_ = found;
  }
  TInstanceStore& store = *found;
  KeyTextInto(*stored, keyText_);
  const std::string& key = keyText_;
  if (!key.empty()) {
    if (auto existing = FindByKey(store, key)) {
      const std::uint64_t slot = existing->GetSlot();
      existing->Detach();
      store.bySlot[slot] = stored;
      stored->Attach(this, slot);
      return stored;
    }
  }
  const std::uint64_t slot = store.bySlot.size();
  if (!key.empty()) store.byKey.Insert(KeyHash(key), slot);
  store.bySlot.push_back(stored);
  stored->Attach(this, slot);
  return stored;
}

void TInMemNamespace::ClearInstances(const TCIMParams&) {
  for (auto& [name, store] : instances_) {
    for (auto& instance : store.bySlot) {
      if (instance) instance->Detach();
    }
  }
  instances_.clear();
  lastClass_ = nullptr;
  lastStore_ = nullptr;
}

bool TInMemNamespace::EnumerateInstances(const std::string& className,
                                         const TCIMInstanceCallback& callback, int flag,
                                         const TCIMParams&) {
  if (classes_.count(className) == 0) ClassNotFound(className);
  std::vector<std::string> names;
  if (flag == kCIMEnumDeep) {
    names = ClassAndSubclasses(className);
  } else {
    names.push_back(className);
  }
  // A snapshot, so the callback may add and delete instances; one deleted
  // meanwhile is not delivered. Its handles are of the callback's type, so
  // that a call makes no handle of its own: every handle made or dropped
  // writes the instance's reference count. For a large namespace the
  // counts are out of the caches: each walk asks for the instances a few
  // places on meanwhile, so that their misses overlap.
  std::vector<std::shared_ptr<ICIMInstance>> snapshot;
  std::size_t count = 0;
  for (const std::string& name : names) {
    auto store = instances_.find(name);
    if (store != instances_.end()) count += store->second.bySlot.size() - store->second.holes;
  }
  snapshot.reserve(count);
  for (const std::string& name : names) {
    auto store = instances_.find(name);
    if (store == instances_.end()) continue;
    const auto& bySlot = store->second.bySlot;
    for (std::size_t slot = 0; slot < bySlot.size(); ++slot) {
      if (slot + kAhead < bySlot.size() && bySlot[slot + kAhead]) {
        TCIMInstance::PrefetchAt(bySlot[slot + kAhead].get());
      }
      if (bySlot[slot]) snapshot.push_back(bySlot[slot]);
    }
  }
  bool completed = true;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    if (i + kAhead < snapshot.size()) TCIMInstance::PrefetchAt(snapshot[i + kAhead].get());
    if (!static_cast<const TCIMInstance&>(*snapshot[i]).IsAttachedTo(this)) continue;
    if (!callback(snapshot[i])) {
      completed = false;
      break;
    }
  }
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    if (i + kAhead < snapshot.size()) TCIMInstance::PrefetchAt(snapshot[i + kAhead].get());
    snapshot[i].reset();
  }
  return completed;
}

}  // namespace NORXZPK20
