/*
 * Decides whether two namespaces hold the same schema and data and, if not, describes the first
 * difference found. The comparison runs in a fixed order: qualifier declarations, then each class
 * of the first namespace, with that class's instances right after it. TComparer carries the
 * optional output string. Every check returns false on a mismatch, so the first failure ends the
 * whole comparison. Classes, qualifiers and properties are matched by name, so their order does
 * not matter. Instances are matched by their position in each class's enumeration, so their order
 * does matter.
 */
#include "platform/zpkcore/cim_compare.h"

#include <map>
#include <vector>

#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace.h"

namespace NORXZPK20 {

namespace {

// Null values show only their type. Other values show the type, "[]" for arrays and the text
// quoted, which lets two values of different type but equal text be told apart.
std::string Show(const TCIMValue& v) {
  if (v.IsNull()) return "NULL(" + TCIMTypes::Name(v.GetType()) + ")";
  return TCIMTypes::Name(v.GetType()) + (v.IsArray() ? "[]" : "") + " '" + v.ToString(10) + "'";
}

class TComparer {
 public:
  explicit TComparer(std::string* difference) : difference_(difference) {}

  // Always returns false so callers can write return Differ(...). Since the first mismatch ends
  // the comparison, the text is written at most once per run.
  bool Differ(const std::string& what) {
    if (difference_ != nullptr) *difference_ = what;
    return false;
  }

  bool Values(const std::string& where, const TCIMValue& a, const TCIMValue& b) {
    if (a == b) return true;
    return Differ(where + ": " + Show(a) + " != " + Show(b));
  }

  bool Qualifiers(const std::string& where, const std::vector<std::shared_ptr<ICIMQualifier>>& a,
                  const std::vector<std::shared_ptr<ICIMQualifier>>& b) {
    // Counts are checked first. Then each of a's qualifiers is looked up by name among b's, so
    // order does not matter.
    if (a.size() != b.size()) return Differ(where + ": qualifier count " + std::to_string(a.size()) +
                                            " != " + std::to_string(b.size()));
    TCIMNameOrderedMap<const ICIMQualifier*> byName;
    for (const auto& q : b) byName[q->GetName()] = q.get();
    for (const auto& q : a) {
      auto it = byName.find(q->GetName());
      std::string at = where + " qualifier " + q->GetName();
      if (it == byName.end()) return Differ(at + " missing");
      if (!Values(at, q->GetValue(), it->second->GetValue())) return false;
      // The propagated flag is compared along with the flavor, since a copy sets it separately.
      if (!(q->GetFlavor() == it->second->GetFlavor()) || q->IsPropagated() != it->second->IsPropagated()) {
        return Differ(at + ": flavor differs");
      }
    }
    return true;
  }

  bool Classes(const ICIMClass& a, const ICIMClass& b) {
    std::string where = "class " + a.GetName();
    // The class names are not compared here because b's class was found by a's name.
    if (!CIMNamesEqual(a.GetSuperClassName(), b.GetSuperClassName())) return Differ(where + ": superclass differs");
    if (!Qualifiers(where, a.GetQualifiers(), b.GetQualifiers())) return false;
    if (a.GetPropertyDecls().size() != b.GetPropertyDecls().size()) {
      return Differ(where + ": property count differs");
    }
    for (const auto& pa : a.GetPropertyDecls()) {
      std::string at = where + " property " + pa->GetName();
      // Looked up by name in b, so the two classes may declare their properties in different
      // orders.
      auto pb = b.FindPropertyDecl(pa->GetName());
      if (!pb) return Differ(at + " missing");
      // The plain attributes are compared first. The default value and the qualifiers follow
      // separately, so the difference text says which part differs.
      if (pa->GetType() != pb->GetType() || !CIMNamesEqual(pa->GetReferenceClass(), pb->GetReferenceClass()) ||
          !CIMNamesEqual(pa->GetClassOrigin(), pb->GetClassOrigin()) || pa->IsPropagated() != pb->IsPropagated() ||
          pa->GetArraySize() != pb->GetArraySize() || pa->GetEmbeddedObject() != pb->GetEmbeddedObject()) {
        return Differ(at + ": declaration differs");
      }
      if (!Values(at + " default", pa->GetDefaultValue(), pb->GetDefaultValue())) return false;
      if (!Qualifiers(at, pa->GetQualifiers(), pb->GetQualifiers())) return false;
    }
    return true;
  }

  bool Instances(ICIMNamespace& a, ICIMNamespace& b, const std::string& className) {
    // Enumeration is shallow, so each instance is compared once, under its own class. Subclass
    // instances are compared when their own class comes up.
    auto collect = [&](ICIMNamespace& ns) {
      std::vector<std::shared_ptr<ICIMInstance>> list;
      ns.EnumerateInstances(className, [&](const std::shared_ptr<ICIMInstance>& i) {
        list.push_back(i);
        return true;
      }, kCIMEnumShallow);
      return list;
    };
    auto la = collect(a), lb = collect(b);
    if (la.size() != lb.size()) {
      return Differ("class " + className + ": " + std::to_string(la.size()) + " instances != " +
                    std::to_string(lb.size()));
    }
    // Position i is compared with position i, so equal instances stored in a different order count
    // as a difference.
    for (size_t i = 0; i < la.size(); ++i) {
      std::string where = "instance " + std::to_string(i) + " of " + className;
      bool same = true;
      // ForEachProperty cannot be stopped, so the same flag skips the remaining properties after
      // the first mismatch.
      la[i]->ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
        if (!same) return;
        auto cls = lb[i]->GetClassDecl();
        // b's class is asked first, so GetProperty is only called for a property that b declares.
        int index = cls->FindPropertyIndex(decl.GetName());
        if (index < 0) {
          same = Differ(where + ": property " + decl.GetName() + " missing");
          return;
        }
        same = Values(where + " property " + decl.GetName(), value,
                      lb[i]->GetProperty(decl.GetName())->GetValue());
        // Two null values are still different when one was explicitly set to null and the other
        // was never set.
        if (same && value.IsNull() && la[i]->IsPropertySet(decl.GetName()) != lb[i]->IsPropertySet(decl.GetName())) {
          same = Differ(where + " property " + decl.GetName() + ": set to null on one side only");
        }
      });
      if (!same) return false;
    }
    return true;
  }

 private:
  std::string* difference_;
};

}  // namespace

bool TCIMCompare::Equal(ICIMNamespace& a, ICIMNamespace& b, std::string* difference) {
  TComparer compare(difference);

  TCIMNameOrderedMap<std::shared_ptr<ICIMQualifierDecl>> declsA, declsB;
  // The comma operator adds the declaration and returns true, so the enumeration continues. If a
  // name comes twice, emplace keeps the first.
  a.EnumerateQualifierDecls([&](const auto& d) { return declsA.emplace(d->GetName(), d), true; });
  b.EnumerateQualifierDecls([&](const auto& d) { return declsB.emplace(d->GetName(), d), true; });
  if (declsA.size() != declsB.size()) return compare.Differ("qualifier declaration count differs");
  for (const auto& [name, da] : declsA) {
    auto it = declsB.find(name);
    if (it == declsB.end()) return compare.Differ("qualifier declaration " + name + " missing");
    const auto& db = it->second;
    if (da->GetType() != db->GetType() || da->GetArraySize() != db->GetArraySize() ||
        !(da->GetFlavor() == db->GetFlavor()) || da->GetScopes() != db->GetScopes()) {
      return compare.Differ("qualifier declaration " + name + " differs");
    }
    if (!compare.Values("qualifier declaration " + name, da->GetDefaultValue(), db->GetDefaultValue())) {
      return false;
    }
  }

  std::vector<std::shared_ptr<ICIMClass>> classesA;
  size_t countB = 0;
  // b's classes are only counted; each one is later fetched by a's class name through FindClass.
  a.EnumerateClasses([&](const auto& c) { return classesA.push_back(c), true; });
  b.EnumerateClasses([&](const auto&) { return ++countB, true; });
  if (classesA.size() != countB) {
    return compare.Differ("class count " + std::to_string(classesA.size()) + " != " +
                          std::to_string(countB));
  }
  for (const auto& ca : classesA) {
    auto cb = b.FindClass(ca->GetName());
    if (!cb) return compare.Differ("class " + ca->GetName() + " missing");
    if (!compare.Classes(*ca, *cb)) return false;
    // A class's instances are compared right after the class, before the next class is looked at.
    if (!compare.Instances(a, b, ca->GetName())) return false;
  }
  return true;
}

}  // namespace NORXZPK20
