/*
 * Maps CIM-XML tag names to TCIMXMLElement values and records which parent elements each one may
 * sit directly inside. kElements is one table that every lookup uses: its row index equals the
 * enum value, its name is the tag text, and its parents field is a 64-bit mask with one bit per
 * allowed parent. FromName first tests the most frequent property tags, then hashes the name into
 * the 256-entry kNameSlots table, which is built at compile time from kElements. MayAppearIn tests
 * one bit of the child's parent mask, and Name reads the tag text back from the same row.
 */
#include "platform/zpkxmlparse/cim_xml_elements.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace NORXZPK20 {

namespace {

using E = TCIMXMLElement;

// One row of kElements: the element, its tag text, and the mask of elements it may appear directly
// in.
struct TElementInfo {
  E element;
  std::string_view name;
  std::uint64_t parents;  // bit per allowed parent element
};

// Builds a mask by setting bit N for each element whose enum value is N. For example, Bits({kCIM})
// is 1 and Bits({kDeclaration}) is 2.
constexpr std::uint64_t Bits(std::initializer_list<E> elements) {
  std::uint64_t bits = 0;
  for (E e : elements) bits |= std::uint64_t{1} << static_cast<unsigned>(e);
  return bits;
}

constexpr std::uint64_t kDeclGroups = Bits({E::kDeclGroup, E::kDeclGroupWithName, E::kDeclGroupWithPath});
constexpr std::uint64_t kObjectHolders =
    Bits({E::kValueObject, E::kValueNamedObject, E::kValueObjectWithPath, E::kValueObjectWithLocalPath});
constexpr std::uint64_t kProperties = Bits({E::kProperty, E::kPropertyArray, E::kPropertyReference});

// Indexed by element; the order must follow TCIMXMLElement.
constexpr TElementInfo kElements[] = {
    {E::kCIM, "CIM", 0},
    {E::kDeclaration, "DECLARATION", Bits({E::kCIM})},
    {E::kDeclGroup, "DECLGROUP", Bits({E::kDeclaration})},
    {E::kDeclGroupWithName, "DECLGROUP.WITHNAME", Bits({E::kDeclaration})},
    {E::kDeclGroupWithPath, "DECLGROUP.WITHPATH", Bits({E::kDeclaration})},
    {E::kQualifierDeclaration, "QUALIFIER.DECLARATION", kDeclGroups},
    {E::kScope, "SCOPE", Bits({E::kQualifierDeclaration})},
    {E::kValueObject, "VALUE.OBJECT", kDeclGroups},
    {E::kValueNamedObject, "VALUE.NAMEDOBJECT", kDeclGroups},
    {E::kValueObjectWithPath, "VALUE.OBJECTWITHPATH", kDeclGroups},
    {E::kValueObjectWithLocalPath, "VALUE.OBJECTWITHLOCALPATH", kDeclGroups},
    {E::kValueNamedInstance, "VALUE.NAMEDINSTANCE", kDeclGroups},
    {E::kClass, "CLASS", kObjectHolders},
    {E::kInstance, "INSTANCE", kObjectHolders | Bits({E::kValueNamedInstance})},
    {E::kQualifier, "QUALIFIER", Bits({E::kClass, E::kInstance}) | kProperties},
    {E::kProperty, "PROPERTY", Bits({E::kClass, E::kInstance})},
    {E::kPropertyArray, "PROPERTY.ARRAY", Bits({E::kClass, E::kInstance})},
    {E::kPropertyReference, "PROPERTY.REFERENCE", Bits({E::kClass, E::kInstance})},
    {E::kMethod, "METHOD", Bits({E::kClass})},
    {E::kInstanceName, "INSTANCENAME",
     Bits({E::kValueNamedObject, E::kValueNamedInstance, E::kInstancePath, E::kLocalInstancePath,
           E::kValueReference})},
    {E::kKeyBinding, "KEYBINDING", Bits({E::kInstanceName})},
    // Alone in an INSTANCENAME, a key value or reference is the one key of its class.
    {E::kKeyValue, "KEYVALUE", Bits({E::kKeyBinding, E::kInstanceName})},
    {E::kValue, "VALUE", Bits({E::kProperty, E::kQualifier, E::kQualifierDeclaration, E::kValueArray})},
    {E::kValueArray, "VALUE.ARRAY", Bits({E::kPropertyArray, E::kQualifier, E::kQualifierDeclaration})},
    {E::kValueNull, "VALUE.NULL", Bits({E::kValueArray})},
    {E::kValueReference, "VALUE.REFERENCE", Bits({E::kPropertyReference, E::kKeyBinding, E::kInstanceName})},
    {E::kNamespacePath, "NAMESPACEPATH", Bits({E::kInstancePath, E::kClassPath}) | kDeclGroups},
    {E::kLocalNamespacePath, "LOCALNAMESPACEPATH",
     Bits({E::kNamespacePath, E::kLocalInstancePath, E::kLocalClassPath}) | kDeclGroups},
    {E::kHost, "HOST", Bits({E::kNamespacePath})},
    {E::kNamespace, "NAMESPACE", Bits({E::kLocalNamespacePath})},
    {E::kClassPath, "CLASSPATH", Bits({E::kValueReference, E::kValueObjectWithPath})},
    {E::kLocalClassPath, "LOCALCLASSPATH", Bits({E::kValueReference, E::kValueObjectWithLocalPath})},
    {E::kClassName, "CLASSNAME", Bits({E::kValueReference, E::kClassPath, E::kLocalClassPath})},
    {E::kInstancePath, "INSTANCEPATH", Bits({E::kValueReference, E::kValueObjectWithPath})},
    {E::kLocalInstancePath, "LOCALINSTANCEPATH",
     Bits({E::kValueReference, E::kValueObjectWithLocalPath})},
};

// Checks that the table has one row per known element. The row order is not checked here and must
// be kept in line with the enum by hand.
static_assert(sizeof kElements / sizeof kElements[0] == static_cast<size_t>(E::kUnknown));
// Each element needs its own bit in a std::uint64_t parents mask.
static_assert(static_cast<unsigned>(E::kUnknown) < 64);
// A slot holds either an element index or one of the two marks below, so no index may equal a
// mark.
static_assert(static_cast<unsigned>(E::kUnknown) < 0xFE, "slot marks lie beyond every element");

// Every tag of a document is looked up: a hash of its length and three of
// its letters gives the one element it can be, checked by one compare (the
// names share no slot). Were two to share one, it would be marked, and a name
// that falls there looked for in the list.
constexpr unsigned NameSlot(std::string_view name) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(name[i])); };
  // Adds the length, the first byte, 5 times the middle byte and 2 times the last byte, then keeps
  // the low 8 bits. For "CIM" this gives 3 + 67 + 73*5 + 77*2 = 589, and 589 & 255 = 77. The name
  // must not be empty.
  return (static_cast<unsigned>(name.size()) + at(0) + at(name.size() / 2) * 5 + at(name.size() - 1) * 2) & 255u;
}

constexpr std::uint8_t kFreeSlot = 0xFF;
constexpr std::uint8_t kSharedSlot = 0xFE;

// The first name to hash to a slot stores its element there. Because rows are in enum order, that
// value is also its row index. A second name that lands in the same slot turns it into
// kSharedSlot.
constexpr std::array<std::uint8_t, 256> kNameSlots = [] {
  std::array<std::uint8_t, 256> slots{};
  slots.fill(kFreeSlot);
  for (const TElementInfo& info : kElements) {
    std::uint8_t& slot = slots[NameSlot(info.name)];
    slot = slot == kFreeSlot ? static_cast<std::uint8_t>(info.element) : kSharedSlot;
  }
  return slots;
}();

}  // namespace

TCIMXMLElement TCIMXMLElements::FromName(std::string_view name) {
  // Guards NameSlot, which reads name[0] and name[size - 1].
  if (name.empty()) return E::kUnknown;
  // The elements of every property first, compared in place: most of a document is these.
  if (name == "VALUE") return E::kValue;
  if (name == "PROPERTY") return E::kProperty;
  if (name == "VALUE.ARRAY") return E::kValueArray;
  if (name == "PROPERTY.ARRAY") return E::kPropertyArray;
  const std::uint8_t slot = kNameSlots[NameSlot(name)];
  if (slot == kFreeSlot) return E::kUnknown;
  // A name that is not a tag can still hash to an element's slot, so the stored name is compared
  // before the element is returned.
  if (slot != kSharedSlot) return kElements[slot].name == name ? kElements[slot].element : E::kUnknown;
  // This path is taken only for a shared slot, and searches every row by name.
  for (const TElementInfo& info : kElements) {
    if (info.name == name) return info.element;
  }
  return E::kUnknown;
}

const char* TCIMXMLElements::Name(TCIMXMLElement element) {
  // The names are string literals, so data() points to NUL-terminated text.
  return element == E::kUnknown ? "?" : kElements[static_cast<size_t>(element)].name.data();
}

bool TCIMXMLElements::MayAppearIn(TCIMXMLElement element, TCIMXMLElement parent) {
  // kUnknown has no row and no bit in any mask.
  if (element == E::kUnknown || parent == E::kUnknown) return false;
  // For MayAppearIn(kScope, kQualifierDeclaration), SCOPE's mask is 1 << 5 and the parent's bit is
  // 1 << 5, so the result is true.
  return (kElements[static_cast<size_t>(element)].parents &
          (std::uint64_t{1} << static_cast<unsigned>(parent))) != 0;
}

}  // namespace NORXZPK20
