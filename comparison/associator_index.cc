/*
 * Answers associator queries for one association class over one namespace from an index built when
 * it is constructed. Building enumerates every instance of the association class, adds one end and
 * one link per non-null reference property, and chains the links of each referenced key text in
 * enumeration order. A query follows the chain for an instance's key, skips links whose namespace
 * or class does not fit, and resolves the other ends of each matching association instance lazily,
 * keeping the outcome in the end. Instances of another namespace are handed to AssociatorsOf;
 * class checks are cached across queries.
 */
#include "comparison/associator_index.h"

#include <unordered_set>

#include "platform/zpkcore/cim_inmem_namespace.h"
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
  // Ends are skipped by their referenced class before any fetch only when a result class is given
  // and the namespace is the in-memory kind; otherwise each end is fetched first and then checked
  // against the result class.
  dropsUnrelatedEnds = !resultClass.empty() && dynamic_cast<NORXZPK20::TInMemNamespace*>(ns.get()) != nullptr;
  Build();
}

// True when the referenced class and the result class are related in either direction, so an
// instance could still be of the result class; the answer is cached per referenced class.
bool AssociatorIndex::MayBeResult(const std::string& referencedClass) {
  auto it = mayBeResult.find(referencedClass);
  if (it != mayBeResult.end()) return it->second;
  const bool answer = IsA(referencedClass, resultClass) || IsA(resultClass, referencedClass);
  mayBeResult.emplace(referencedClass, answer);
  return answer;
}

// Equal names count as related without a cache entry; other pairs are asked of the schema once and
// cached under the ordered pair, so (a, b) and (b, a) are separate entries.
bool AssociatorIndex::IsA(const std::string& className, const std::string& ancestor) {
  if (className == ancestor) return true;
  auto key = std::make_pair(className, ancestor);
  auto it = isA.find(key);
  if (it != isA.end()) return it->second;
  bool answer = TCIMSchemaHelper::IsA(*ns, className, ancestor);
  isA.emplace(key, answer);
  return answer;
}

// Declarations are matched by address with a linear search, and each name is stored once in
// propertyNames, so ends hold a pointer instead of a copy.
const std::string* AssociatorIndex::PropertyName(const ICIMPropertyDecl& decl) {
  for (const auto& [known, name] : knownDecls) {
    if (known == &decl) return name;
  }
  const std::string* name = &*propertyNames.insert(decl.GetName()).first;
  knownDecls.emplace_back(&decl, name);
  return name;
}

void AssociatorIndex::Build() {
  struct Reference {
    std::string keyText;
    const std::string* className;
    bool sameNamespace;
  };
  std::vector<Reference> refs;
  try {
    ns->EnumerateInstances(
        association,
        [&](const std::shared_ptr<ICIMInstance>& assocInstance) {
          // The ends of this association instance start here, and its links use the same start,
          // since exactly one end and one link are appended per reference.
          const std::size_t first = ends.size();
          refs.clear();
          // The values are read inside the callback only: the model may hand
          // out values that do not outlive it.
          assocInstance->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
            if (decl.GetType() != NORXZPK20::kCIMReference || value.IsNull()) return;
            const NORXZPK20::TCIMReference& reference = value.GetReference();
            ends.push_back(End{assocInstance, PropertyName(decl)});
            // A reference without a namespace counts as one into this namespace.
            refs.push_back({reference.GetKeyText(), &*classNames.insert(reference.GetClassName()).first,
                            reference.GetNamespace().empty() || reference.GetNamespace() == ns->GetName()});
          });
          for (std::size_t i = 0; i < refs.size(); ++i) {
            // Example: the first association instance, with references X and Y, gets ends and
            // links 0 and 1, both with first 0 and count 2, and self 0 and 1.
            const auto position = static_cast<std::uint32_t>(allLinks.size());
            // The map keeps the first and last link of each key text; a new key starts a chain of
            // one, and for a known key the last link is pointed at the new one.
            auto [it, added] = links.try_emplace(std::move(refs[i].keyText), position, position);
            allLinks.push_back(Link{refs[i].className, static_cast<std::uint32_t>(first),
                                    static_cast<std::uint16_t>(refs.size()), static_cast<std::uint16_t>(i), kNone,
                                    &it->first, refs[i].sameNamespace});
            if (!added) {
              allLinks[it->second.second].next = position;
              it->second.second = position;
            }
          }
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  } catch (...) {
    // The index built so far is kept, and the failure is rethrown after each same-namespace
    // lookup.
    enumerationFailure = std::current_exception();
  }
}

// Resolves an end at most once; later calls return the stored outcome: dropped, a failure or the
// instance.
AssociatorIndex::End& AssociatorIndex::Resolved(std::size_t position) {
  End& end = ends[position];
  if (end.resolved) return end;
  end.resolved = true;
  // Only the looked-up end stays held.
  const std::shared_ptr<ICIMInstance> association = std::move(end.association);
  // The links were made one for each end, in the same order: the link at
  // the end's position is its own reference.
  if (dropsUnrelatedEnds && !MayBeResult(*allLinks[position].referencedClass)) {
    end.dropped = true;
    return end;
  }
  try {
    // The reference is read again from the association's property, because values seen during
    // enumeration were not kept.
    end.instance = ns->GetInstance(association->GetProperty(*end.property)->GetValue().GetReference());
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kNotFound) {
      end.dropped = true;  // a dangling reference
    } else {
      // Any other error is stored, so every query that reaches this end rethrows it.
      end.failure = std::current_exception();
    }
    return end;
  }
  // A fetched instance outside the result class is dropped and released.
  if (!resultClass.empty() && !IsA(end.instance->GetClassName(), resultClass)) {
    end.dropped = true;
    end.instance.reset();
  }
  return end;
}

namespace {

// What tells two delivered instances apart: their class and keys.
std::string Identity(const ICIMInstance& instance) {
  return instance.GetClassName() + '.' + instance.GetReference().GetKeyText();
}

}  // namespace

// Throws when the instance has no namespace; instances of the indexed namespace are looked up by
// their key text.
InstanceList AssociatorIndex::Associated(const std::shared_ptr<ICIMInstance>& instance) {
  auto instanceNs = instance->GetNamespace();
  if (!instanceNs) {
    throw TZPKException(TZPKStatusCode::kInvalidState,
                        "instance of " + instance->GetClassName() + " has no namespace");
  }
  // Not an instance of the indexed namespace: ask it directly.
  if (instanceNs != ns) return AssociatorsOf(instance, association, resultClass);
  return Associated(instance, instance->GetReference().GetKeyText());
}

// For an instance of another namespace, this defers to the one-argument form, which asks that
// namespace directly.
InstanceList AssociatorIndex::Associated(const std::shared_ptr<ICIMInstance>& instance, const std::string& keyText) {
  if (instance->GetNamespace() != ns) return Associated(instance);
  InstanceList result;
  auto it = links.find(keyText);
  if (it != links.end()) {
    // Identities are needed only once a second instance is delivered.
    std::unordered_set<std::string> delivered;
    for (std::uint32_t l = it->second.first; l != kNone; l = allLinks[l].next) {
      const Link& link = allLinks[l];
      if (!link.sameNamespace) continue;
      // A link matches when its referenced class is the instance's own class or one of its
      // ancestors.
      if (*link.referencedClass != instance->GetClassName() &&
          !IsA(instance->GetClassName(), *link.referencedClass)) {
        continue;
      }
      // Every other end of the same association instance is a partner; self is the end of the
      // queried instance.
      for (std::uint32_t k = 0; k < link.count; ++k) {
        if (k == link.self) continue;
        const End& end = Resolved(link.first + k);
        if (end.dropped) continue;
        if (end.failure) std::rethrow_exception(end.failure);
        // Duplicates are found by class and key text, and the set is filled only once a second
        // instance arrives, so a single partner costs no identity string.
        if (result.size() == 1 && delivered.empty()) delivered.insert(Identity(*result.front()));
        if (!result.empty() && !delivered.insert(Identity(*end.instance)).second) continue;
        result.push_back(end.instance);
      }
    }
  }
  // A failed enumeration makes the query throw even when the lookup found partners.
  if (enumerationFailure) std::rethrow_exception(enumerationFailure);
  return result;
}

// Collects the key texts of every other end of each association instance that references keyText,
// with no namespace or class check and without fetching; a partner reached twice appears twice.
std::vector<const std::string*> AssociatorIndex::PartnerKeys(const std::string& keyText) const {
  std::vector<const std::string*> keys;
  auto it = links.find(keyText);
  if (it == links.end()) return keys;
  for (std::uint32_t l = it->second.first; l != kNone; l = allLinks[l].next) {
    const Link& link = allLinks[l];
    for (std::uint32_t k = 0; k < link.count; ++k) {
      if (k != link.self) keys.push_back(allLinks[link.first + k].key);
    }
  }
  return keys;
}
