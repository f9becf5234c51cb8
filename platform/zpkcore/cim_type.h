#pragma once
// CIM data types and their codes. An array type is its element type plus
// kCIMArrayFlag, so 22 is an array of uint32 and 29 an array of string. The
// codes are stable: callers pass them as numbers.

#include <optional>
#include <string>
#include <string_view>

namespace NORXZPK20 {

enum TCIMType : int {
  kCIMTypeNone = 0,  // an untyped null value
  kCIMBoolean = 1,
  kCIMUint8 = 2,
  kCIMSint8 = 3,
  kCIMUint16 = 4,
  kCIMSint16 = 5,
  kCIMUint32 = 6,
  kCIMSint32 = 7,
  kCIMUint64 = 8,
  kCIMSint64 = 9,
  kCIMReal32 = 10,
  kCIMReal64 = 11,
  kCIMChar16 = 12,
  kCIMString = 13,
  kCIMDateTime = 14,
  kCIMReference = 15,

  kCIMArrayFlag = 16,
  kCIMBooleanArray = kCIMBoolean + kCIMArrayFlag,
  kCIMUint8Array = kCIMUint8 + kCIMArrayFlag,
  kCIMSint8Array = kCIMSint8 + kCIMArrayFlag,
  kCIMUint16Array = kCIMUint16 + kCIMArrayFlag,
  kCIMSint16Array = kCIMSint16 + kCIMArrayFlag,
  kCIMUint32Array = kCIMUint32 + kCIMArrayFlag,  // 22
  kCIMSint32Array = kCIMSint32 + kCIMArrayFlag,
  kCIMUint64Array = kCIMUint64 + kCIMArrayFlag,
  kCIMSint64Array = kCIMSint64 + kCIMArrayFlag,
  kCIMReal32Array = kCIMReal32 + kCIMArrayFlag,
  kCIMReal64Array = kCIMReal64 + kCIMArrayFlag,
  kCIMChar16Array = kCIMChar16 + kCIMArrayFlag,
  kCIMStringArray = kCIMString + kCIMArrayFlag,  // 29
  kCIMDateTimeArray = kCIMDateTime + kCIMArrayFlag,
  kCIMReferenceArray = kCIMReference + kCIMArrayFlag,

  // Not a CIM type: a handle to a namespace, used only in the creation
  // parameters of namespaces ("repository", "upcall", "output").
  kCIMNamespaceHandle = 64,
};

class TCIMTypes {
 public:
  static bool IsValid(int type);  // 0..15, 17..31 or 64
  static bool IsArray(int type) { return type > kCIMArrayFlag && type < 2 * kCIMArrayFlag; }
  static int ElementType(int type) { return IsArray(type) ? type - kCIMArrayFlag : type; }
  static int ArrayOf(int elementType) { return elementType + kCIMArrayFlag; }
  static bool IsUnsigned(int type);  // element type uint8..uint64
  static bool IsSigned(int type);    // element type sint8..sint64
  static bool IsInteger(int type) { return IsUnsigned(type) || IsSigned(type); }
  static bool IsReal(int type);
  static bool IsTextual(int type);   // string, char16, datetime
  // Width in bits of an integer element type (8..64), 0 otherwise.
  static int IntegerBits(int type);
  // The CIM-XML name of the element type ("uint16", "string", "reference"...).
  static std::string Name(int type);
  // The element type of a CIM-XML type name; nullopt when unknown.
  static std::optional<int> FromName(std::string_view name);
};

}  // namespace NORXZPK20
