/*
 * Maps CIM type codes to their CIM-XML names and back, and sorts codes into kinds. One table of
 * the fifteen scalar types serves both directions. Each classifier first reduces a code to its
 * element type, so an array code answers like its element.
 */
#include "platform/zpkcore/cim_type.h"

namespace NORXZPK20 {

namespace {

struct TypeName {
  int type;
  std::string_view name;
};

constexpr TypeName kTypeNames[] = {
    {kCIMBoolean, "boolean"}, {kCIMUint8, "uint8"},       {kCIMSint8, "sint8"},
    {kCIMUint16, "uint16"},   {kCIMSint16, "sint16"},     {kCIMUint32, "uint32"},
    {kCIMSint32, "sint32"},   {kCIMUint64, "uint64"},     {kCIMSint64, "sint64"},
    {kCIMReal32, "real32"},   {kCIMReal64, "real64"},     {kCIMChar16, "char16"},
    {kCIMString, "string"},   {kCIMDateTime, "datetime"}, {kCIMReference, "reference"},
};

}  // namespace

bool TCIMTypes::IsValid(int type) {
  // Code 16, the bare array flag, is not valid, because IsArray accepts only codes above it.
  return (type >= kCIMTypeNone && type <= kCIMReference) || IsArray(type) ||
         type == kCIMNamespaceHandle;
}

bool TCIMTypes::IsUnsigned(int type) {
  int e = ElementType(type);
  return e == kCIMUint8 || e == kCIMUint16 || e == kCIMUint32 || e == kCIMUint64;
}

bool TCIMTypes::IsSigned(int type) {
  int e = ElementType(type);
  return e == kCIMSint8 || e == kCIMSint16 || e == kCIMSint32 || e == kCIMSint64;
}

bool TCIMTypes::IsReal(int type) {
  int e = ElementType(type);
  return e == kCIMReal32 || e == kCIMReal64;
}

bool TCIMTypes::IsTextual(int type) {
  int e = ElementType(type);
  return e == kCIMString || e == kCIMChar16 || e == kCIMDateTime;
}

int TCIMTypes::IntegerBits(int type) {
  switch (ElementType(type)) {
    case kCIMUint8: case kCIMSint8: return 8;
    case kCIMUint16: case kCIMSint16: return 16;
    case kCIMUint32: case kCIMSint32: return 32;
    case kCIMUint64: case kCIMSint64: return 64;
    // Booleans, reals, texts and references have no integer width, so they give 0.
    default: return 0;
  }
}

std::string TCIMTypes::Name(int type) {
  int e = ElementType(type);
  for (const TypeName& t : kTypeNames) {
    // An array code names its element, so 22 gives "uint32".
    if (t.type == e) return std::string(t.name);
  }
  if (type == kCIMNamespaceHandle) return "namespace";
  // kCIMTypeNone is not in the table, so 0 gives "none", and so does any code that is neither a
  // table entry nor 64.
  return "none";
}

std::optional<int> TCIMTypes::FromName(std::string_view name) {
  for (const TypeName& t : kTypeNames) {
    // The name must match exactly, case included. Only scalar codes come back, so "none" and
    // "namespace" give nullopt.
    if (t.name == name) return t.type;
  }
  return std::nullopt;
}

}  // namespace NORXZPK20
