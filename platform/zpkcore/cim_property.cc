/*
 * Implements the property declaration. The constructor rejects types that cannot hold a property.
 * Qualifier lookups and additions go to the held qualifier list, and its Key qualifier decides
 * IsKey after each addition.
 */
#include "platform/zpkcore/cim_property.h"

#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TCIMPropertyDecl::TCIMPropertyDecl(std::string name, int type)
    : name_(std::move(name)), type_(type), default_(TCIMValue::Null(type)) {
  // default_ is already null of the type here, but a none, namespace-handle or otherwise invalid
  // type throws kInvalidParameter, so no such declaration is ever made.
  if (type == kCIMTypeNone || type == kCIMNamespaceHandle || !TCIMTypes::IsValid(type)) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "property " + name_ + " has no valid type (" + std::to_string(type) + ")");
  }
}

std::shared_ptr<ICIMQualifier> TCIMPropertyDecl::GetQualifier(const std::string& name,
                                                              const TCIMParams&) const {
  return qualifiers_.Get(name, "property " + name_);
}

std::shared_ptr<ICIMQualifier> TCIMPropertyDecl::AddQualifier(const std::string& name,
                                                              TCIMValue value,
                                                              const TCIMQualifierFlavor& flavor,
                                                              const TCIMParams&) {
  auto q = qualifiers_.Add(name, std::move(value), flavor);
  // isKey_ is recomputed from the whole list on each add, so replacing Key with FALSE or with a
  // non-boolean value clears it.
  isKey_ = qualifiers_.IsTrue("Key");
  return q;
}

}  // namespace NORXZPK20
