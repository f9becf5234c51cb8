/*
 * Implements qualifier declarations and the ordered qualifier list. Lookups scan linearly and
 * compare names with CIMNamesEqual, so the first match regardless of case wins. Get turns a
 * missing qualifier into kNotFound naming its owner, and IsTrue answers Key-style checks.
 */
#include "platform/zpkcore/cim_qualifier.h"

#include "platform/zpkcore/cim_name.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TCIMQualifierDecl::TCIMQualifierDecl(std::string name, int type)
    : name_(std::move(name)), type_(type), default_(TCIMValue::Null(type)) {}

std::shared_ptr<ICIMQualifier> TCIMQualifierList::Add(const std::string& name, TCIMValue value,
                                                      const TCIMQualifierFlavor& flavor) {
  for (auto& q : qualifiers_) {
    if (CIMNamesEqual(q->GetName(), name)) {
      // Replaced in its place, under the spelling it was first given.
      q = std::make_shared<TCIMQualifier>(q->GetName(), std::move(value), flavor);
      return q;
    }
  }
  // A new name goes to the end, which keeps the order in which qualifiers were first added.
  qualifiers_.push_back(std::make_shared<TCIMQualifier>(name, std::move(value), flavor));
  return qualifiers_.back();
}

std::shared_ptr<ICIMQualifier> TCIMQualifierList::Find(const std::string& name) const {
  for (const auto& q : qualifiers_) {
    if (CIMNamesEqual(q->GetName(), name)) return q;
  }
  return nullptr;
}

std::shared_ptr<ICIMQualifier> TCIMQualifierList::Get(const std::string& name,
                                                      const std::string& owner) const {
  auto q = Find(name);
  if (!q) throw TZPKException(TZPKStatusCode::kNotFound, "qualifier " + name + " of " + owner);
  return q;
}

bool TCIMQualifierList::IsTrue(const std::string& name) const {
  auto q = Find(name);
  // A null, non-boolean or FALSE value counts as not true; e.g. Key given as the string "true"
  // gives false.
  return q && q->GetValue().GetType() == kCIMBoolean && !q->GetValue().IsNull() &&
         q->GetValue().GetBoolean();
}

}  // namespace NORXZPK20
