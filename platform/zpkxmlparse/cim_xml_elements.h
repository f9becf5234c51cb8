#pragma once
// The CIM-XML elements the parser knows and where each may appear.

#include <cstdint>
#include <string_view>

namespace NORXZPK20 {

enum class TCIMXMLElement : std::uint8_t {
  kCIM,
  kDeclaration,
  kDeclGroup,
  kDeclGroupWithName,
  kDeclGroupWithPath,
  kQualifierDeclaration,
  kScope,
  kValueObject,
  kValueNamedObject,
  kValueObjectWithPath,
  kValueObjectWithLocalPath,
  kValueNamedInstance,
  kClass,
  kInstance,
  kQualifier,
  kProperty,
  kPropertyArray,
  kPropertyReference,
  kMethod,
  kInstanceName,
  kKeyBinding,
  kKeyValue,
  kValue,
  kValueArray,
  kValueNull,
  kValueReference,
  kNamespacePath,
  kLocalNamespacePath,
  kHost,
  kNamespace,
  kClassPath,
  kLocalClassPath,
  kClassName,
  kInstancePath,
  kLocalInstancePath,
  kUnknown,
};

class TCIMXMLElements {
 public:
  static TCIMXMLElement FromName(std::string_view name);
  static const char* Name(TCIMXMLElement element);
  // Whether `element` may stand directly inside `parent`.
  static bool MayAppearIn(TCIMXMLElement element, TCIMXMLElement parent);
};

}  // namespace NORXZPK20
