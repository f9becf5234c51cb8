/*
 * Implements TCIMValue, a CIM value held in a variant beside a one-byte type code. Factories check
 * ranges and text forms, getters check the type and reject null with kNullValue, and ConvertTo
 * moves a value between compatible types. Scalars store a bool, uint64, int64 or double; texts,
 * char16 and datetime store a string; a reference is held as a shared const TCIMReference. Arrays
 * of booleans, integers or reals are packed into one reference-counted TNumberArray of raw 64-bit
 * patterns, and GetArray expands them into values the first time it is asked. Arrays of other
 * types keep a vector of values, either owned or shared.
 */
#include "platform/zpkcore/cim_value.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "platform/text/text.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_reference.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

[[noreturn]] void Mismatch(const std::string& what) {
  throw TZPKException(TZPKStatusCode::kTypeMismatch, what);
}

std::string Shortened(std::string_view text) {
  constexpr size_t kMax = 40;
  if (text.size() <= kMax) return std::string(text);
  // Only the first 40 characters appear in messages, followed by "...".
  return std::string(text.substr(0, kMax)) + "...";
}

[[noreturn]] void BadText(int type, std::string_view text) {
  Mismatch("'" + Shortened(text) + "' is not a valid " + TCIMTypes::Name(type));
}

// Numbers and booleans are nearly always written without blanks around them:
// a text that neither starts nor ends with one is taken as it is.
std::string_view Trimmed(std::string_view text) {
  if (!text.empty() && kBlanksAndLineEnds.find(text.front()) == std::string_view::npos &&
      kBlanksAndLineEnds.find(text.back()) == std::string_view::npos) {
    // In this fast path the view is returned untouched; an empty text goes to TrimView.
    return text;
  }
  return TrimView(text);
}

std::uint64_t MaxUnsigned(int bits) {
  // Shifting a 64-bit one by 64 is undefined, so the full width is taken from numeric_limits. 8
  // bits give 255, and 0 bits give 0.
  return bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
}

std::int64_t MaxSigned(int bits) {
  // 8 bits give 127, so MinSigned(8) is -127 - 1 = -128.
  return bits >= 64 ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>((std::uint64_t{1} << (bits - 1)) - 1);
}

std::int64_t MinSigned(int bits) { return -MaxSigned(bits) - 1; }

// Digits of an integer text (after the sign): decimal or 0x-hex.
bool ParseMagnitude(std::string_view digits, std::uint64_t& out) {
  int base = 10;
  // "0x" takes at least one digit after it: "0x1F" gives 31. A bare "0x" is read as decimal, stops
  // at the 'x' and fails the end check.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
  // The whole text must be digits; from_chars reports overflow past 64 bits as an error.
  return ec == std::errc() && end == digits.data() + digits.size();
}

size_t Utf8CodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) {
    // Continuation bytes (10xxxxxx) are not counted, so each code point counts once.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

// A char16 is one UCS-2 character: a code point that UTF-8 writes in at most
// three bytes (four-byte sequences lie beyond U+FFFF).
bool IsChar16Text(const std::string& text) {
  // The count check comes first, so text[0] is never read on an empty text.
  return Utf8CodePoints(text) == 1 && static_cast<unsigned char>(text[0]) < 0xF0;
}

// The number in text[pos, pos + length) within [low, high]; a field that
// holds "*" (a value not significant there) passes.
bool FieldInRange(std::string_view text, size_t pos, size_t length, int low, int high) {
  int value = 0;
  for (size_t i = pos; i < pos + length; ++i) {
    if (text[i] == '*') return true;
    // Each character is taken as a decimal digit; the caller has already allowed only digits and
    // '*' here.
    value = value * 10 + (text[i] - '0');
  }
  return value >= low && value <= high;
}

bool IsDateTimeText(std::string_view text) {
  // The form has a fixed width: 14 digits, a '.', 6 digits, a sign or ':', and 3 digits.
  if (text.size() != 25) return false;
  for (size_t i = 0; i < 25; ++i) {
    char c = text[i];
    if (i == 14) {
      if (c != '.') return false;
    } else if (i == 21) {
      if (c != '+' && c != '-' && c != ':') return false;
    } else if (!((c >= '0' && c <= '9') || c == '*')) {
      return false;
    }
  }
  // ':' at index 21 marks an interval. The 8-digit day count and the microseconds are not
  // range-checked, and the last three characters must be "000".
  if (text[21] == ':') {
    // An interval "ddddddddhhmmss.mmmmmm:000": days, then hours, minutes, seconds.
    return FieldInRange(text, 8, 2, 0, 23) && FieldInRange(text, 10, 2, 0, 59) &&
           FieldInRange(text, 12, 2, 0, 59) && text.substr(22) == "000";
  }
  // A point in time "yyyymmddhhmmss.mmmmmmsutc"; a second of 60 is a leap second.
  return FieldInRange(text, 4, 2, 1, 12) && FieldInRange(text, 6, 2, 1, 31) &&
         FieldInRange(text, 8, 2, 0, 23) && FieldInRange(text, 10, 2, 0, 59) &&
         FieldInRange(text, 12, 2, 0, 60);
}

// A real32 text whose value, read as a double, lies beyond the largest
// float: valid when it still rounds to that float (as its shortest form
// "3.4028235e+38" does), not when it rounds to infinity.
bool RoundsToFiniteReal32(std::string_view text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars for float reports a value beyond float's range as an error, so only a text that
  // reads as a finite float passes.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string RealText(int type, double value) {
  char buffer[64];
  // A real32 is written at float precision, so 0.1 stored as real32 prints "0.1" rather than the
  // double form of that float.
  std::to_chars_result r = TCIMTypes::ElementType(type) == kCIMReal32
                               ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

}  // namespace

// Instances hold hundreds of thousands of values: the type code shares the variant's last word.
static_assert(sizeof(TCIMValue) <= 40, "a value fits in 40 bytes");

// Plain text becomes a string value; a null char pointer counts as an empty text.
TCIMValue::TCIMValue(const std::string& text) : data_(text), type_(kCIMString) {}
TCIMValue::TCIMValue(std::string&& text) : data_(std::move(text)), type_(kCIMString) {}
TCIMValue::TCIMValue(const char* text) : data_(std::string(text ? text : "")), type_(kCIMString) {}
// A plain number becomes a uint64 value.
TCIMValue::TCIMValue(std::uint64_t number) : data_(number), type_(kCIMUint64) {}

namespace {

void RequireArrayType(int type) {
  if (!TCIMTypes::IsArray(type)) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "type " + std::to_string(type) + " is not an array type");
  }
}

}  // namespace

// The array code is stored before the check, and a code that is not an array code throws before
// any element is built.
TCIMValue::TCIMValue(int type, std::size_t count, const std::string* items) : type_(static_cast<std::uint8_t>(type)) {
  RequireArrayType(type);
  std::vector<TCIMValue> elements;
  elements.reserve(count);
  // Each text is converted to the element type. Through ConvertTo that works for string, char16
  // and datetime elements; other element types give kTypeMismatch.
  for (size_t i = 0; i < count; ++i) elements.push_back(TCIMValue(items[i]).ConvertTo(TCIMTypes::ElementType(type)));
  SetArray(std::move(elements));
}

TCIMValue::TCIMValue(int type, std::size_t count, const std::uint64_t* items) : type_(static_cast<std::uint8_t>(type)) {
  RequireArrayType(type);
  std::vector<TCIMValue> elements;
  elements.reserve(count);
  // Each number is checked against the element type: 300 into a uint8 array gives kTypeMismatch,
  // and a real element takes the number as a double.
  for (size_t i = 0; i < count; ++i) elements.push_back(TCIMValue(items[i]).ConvertTo(TCIMTypes::ElementType(type)));
  SetArray(std::move(elements));
}

TCIMValue::TCIMValue(int type, std::size_t count, const std::uint32_t* items) : type_(static_cast<std::uint8_t>(type)) {
  RequireArrayType(type);
  std::vector<TCIMValue> elements;
  elements.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    elements.push_back(TCIMValue(std::uint64_t{items[i]}).ConvertTo(TCIMTypes::ElementType(type)));
  }
  SetArray(std::move(elements));
}

TCIMValue::TCIMValue(int type, std::size_t count, const std::int64_t* items) : type_(static_cast<std::uint8_t>(type)) {
  RequireArrayType(type);
  std::vector<TCIMValue> elements;
  elements.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Each item starts as a sint64, so a negative item into an unsigned array gives kTypeMismatch.
    elements.push_back(Signed(kCIMSint64, items[i]).ConvertTo(TCIMTypes::ElementType(type)));
  }
  SetArray(std::move(elements));
}

TCIMValue::TCIMValue(int type, std::vector<TCIMValue> elements) : type_(static_cast<std::uint8_t>(type)) {
  RequireArrayType(type);
  int elementType = TCIMTypes::ElementType(type);
  for (TCIMValue& e : elements) {
    // Elements already of the element type are kept as they are; any other element goes through
    // ConvertTo and may throw.
    if (e.type_ != elementType) e = e.ConvertTo(elementType);
  }
  SetArray(std::move(elements));
}

struct TCIMValue::TNumberArray {
  // Starts at 1 for the value that allocates the block. Each TNumberArrayRef copy adds one, and
  // the last one released frees the block.
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t size = 0;
  // Null flags are stored only when some element is null, so an array without nulls spends no
  // bytes on them.
  bool hasNulls = false;
  // Built on the first GetArray; values that share the array may ask in two threads at once.
  mutable std::atomic<std::vector<TCIMValue>*> view{nullptr};
  // Then `size` elements: the number, the bit pattern of a sint or real, 0/1
  // for booleans; then, when some element is null, `size` null flags.

  static TNumberArray* Allocate(std::size_t size, bool hasNulls) {
    static_assert(sizeof(TNumberArray) % alignof(std::uint64_t) == 0, "elements follow the header");
    // One allocation holds the header, 8 bytes per element and, with nulls, 1 byte per element: 3
    // elements with a null need the header plus 24 plus 3 bytes.
    void* memory = ::operator new(sizeof(TNumberArray) + size * sizeof(std::uint64_t) + (hasNulls ? size : 0));
    // Placement new runs the header's constructor, so refs starts at 1 and view at null.
    auto* array = new (memory) TNumberArray;
    array->size = static_cast<std::uint32_t>(size);
    array->hasNulls = hasNulls;
    return array;
  }
  TNumberArray() = default;
  TNumberArray(const TNumberArray&) = delete;
  TNumberArray& operator=(const TNumberArray&) = delete;
  // The cached view, if one was built, belongs to the block and goes with it.
  ~TNumberArray() { delete view.load(std::memory_order_acquire); }

  static void Free(TNumberArray* array) {
    // The destructor is run by hand, because the memory came from operator new in Allocate.
    array->~TNumberArray();
    ::operator delete(array);
  }
  // The elements start right after the header, which the static_assert in Allocate keeps aligned
  // for uint64.
  std::uint64_t* Bits() { return reinterpret_cast<std::uint64_t*>(this + 1); }
  const std::uint64_t* Bits() const { return reinterpret_cast<const std::uint64_t*>(this + 1); }
  bool* Nulls() { return reinterpret_cast<bool*>(Bits() + size); }
  // Without null flags no element is null, and the flag bytes after the bits are never read.
  bool IsNullAt(std::size_t i) const { return hasNulls && reinterpret_cast<const bool*>(Bits() + size)[i]; }

  TCIMValue At(int elementType, size_t i) const {
    if (IsNullAt(i)) return Null(elementType);
    const std::uint64_t b = Bits()[i];
    // The stored pattern is read back by element type: booleans by nonzero, unsigned as is, signed
    // by a cast to int64, and reals by bit_cast to double.
    if (elementType == kCIMBoolean) return Make(elementType, b != 0);
    if (TCIMTypes::IsUnsigned(elementType)) return Make(elementType, b);
    if (TCIMTypes::IsSigned(elementType)) return Make(elementType, static_cast<std::int64_t>(b));
    return Make(elementType, std::bit_cast<double>(b));
  }
};

TCIMValue::TNumberArrayRef::TNumberArrayRef(const TNumberArrayRef& other) noexcept : array_(other.array_) {
  // A relaxed increment is enough, because the copy holds a reference already and nothing else is
  // published.
  if (array_ != nullptr) array_->refs.fetch_add(1, std::memory_order_relaxed);
}

TCIMValue::TNumberArrayRef::~TNumberArrayRef() {
  // acq_rel orders every earlier use of the block before the free done by whoever releases the
  // last reference.
  if (array_ != nullptr && array_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) TNumberArray::Free(array_);
}

namespace {

bool IsNumberElement(int elementType) {
  // Only these element types are packed; strings, char16, datetime and references keep a vector of
  // values.
  return elementType == kCIMBoolean || TCIMTypes::IsInteger(elementType) || TCIMTypes::IsReal(elementType);
}

// The pool's key of a number array of `size` elements: its type, whether it
// has nulls, the bits of each element, then its null marks if it has any.
// One form for an array made and for the elements it would be made from.
template <typename BitsAt, typename NullAt>
void WriteNumberArrayKey(int type, bool hasNulls, std::size_t size, BitsAt bitsAt, NullAt nullAt,
                         std::string& key) {
  // The key's first byte is the array type code, and the second is 'n' or '-' for nulls.
  key.assign(1, static_cast<char>(type));
  key += hasNulls ? 'n' : '-';
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t bits = bitsAt(i);
    // The raw 8 bytes of each pattern follow, so a uint8 array {1, 2} without nulls gives a key of
    // 1 + 1 + 16 = 18 bytes.
    key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
  if (hasNulls) {
    // One '1' or '0' per element follows only when the array has nulls, so arrays that differ only
    // in which elements are null get different keys.
    for (std::size_t i = 0; i < size; ++i) key += nullAt(i) ? '1' : '0';
  }
}

}  // namespace

std::uint64_t TCIMValue::NumberBits(const TCIMValue& element) {
  const Data& d = element.data_;
  // A null element stores 0. Its flag tells it apart from a real zero, and both key forms use the
  // same 0.
  if (std::holds_alternative<std::monostate>(d)) return 0;
  if (const bool* b = std::get_if<bool>(&d)) return *b ? 1 : 0;
  if (const std::uint64_t* u = std::get_if<std::uint64_t>(&d)) return *u;
  if (const std::int64_t* n = std::get_if<std::int64_t>(&d)) return static_cast<std::uint64_t>(*n);
  // By now the element can only hold a double, because the packed element types are bool, integers
  // and reals.
  return std::bit_cast<std::uint64_t>(std::get<double>(d));
}

void TCIMValue::SetArray(std::vector<TCIMValue>&& elements) {
  if (!IsNumberElement(TCIMTypes::ElementType(type_))) {
    // Arrays of texts and references keep their elements as an owned vector.
    data_ = std::move(elements);
    return;
  }
  SetNumberArray(elements);
}

void TCIMValue::SetNumberArray(const std::vector<TCIMValue>& elements) {
  bool hasNulls = false;
  // One null element is enough to make the block carry null flags.
  for (const TCIMValue& e : elements) hasNulls = hasNulls || std::holds_alternative<std::monostate>(e.data_);
  TNumberArray* array = TNumberArray::Allocate(elements.size(), hasNulls);
  std::uint64_t* bits = array->Bits();
  for (size_t i = 0; i < elements.size(); ++i) {
    // The flag and the bits are both written, so a null slot holds 0 bits and a flag of true.
    if (hasNulls) array->Nulls()[i] = std::holds_alternative<std::monostate>(elements[i].data_);
    bits[i] = NumberBits(elements[i]);
  }
  data_.emplace<TNumberArrayRef>(array);
}

bool TCIMValue::NumberArrayKey(int type, const std::vector<TCIMValue>& elements, std::size_t maxElements,
                               std::string& key) {
  const int elementType = TCIMTypes::ElementType(type);
  // A key is made only for arrays of number elements with at most maxElements elements; otherwise
  // false is returned and key is left as it was.
  if (!TCIMTypes::IsArray(type) || !IsNumberElement(elementType) || elements.size() > maxElements) return false;
  bool hasNulls = false;
  for (const TCIMValue& e : elements) {
    // Elements are not converted here: one element of another type means false, so the key matches
    // only what SetNumberArray would store unchanged.
    if (e.type_ != elementType) return false;
    hasNulls = hasNulls || std::holds_alternative<std::monostate>(e.data_);
  }
  WriteNumberArrayKey(
      type, hasNulls, elements.size(), [&](std::size_t i) { return NumberBits(elements[i]); },
      [&](std::size_t i) { return std::holds_alternative<std::monostate>(elements[i].data_); }, key);
  return true;
}

TCIMValue TCIMValue::SharedArray(int type, std::vector<TCIMValue>&& elements) {
  // The vector becomes immutable and shared, so copies of this value point at one vector.
  return Make(type, TSharedElements(std::make_shared<const std::vector<TCIMValue>>(std::move(elements))));
}

const std::vector<TCIMValue>* TCIMValue::TextElements() const {
  if (const auto* own = std::get_if<std::vector<TCIMValue>>(&data_)) return own;
  // Both owned and shared text arrays are read through this pointer; number arrays and scalars
  // give null.
  if (const auto* shared = std::get_if<TSharedElements>(&data_)) return shared->get();
  return nullptr;
}

TCIMValue TCIMValue::NumberArray(int type, const std::vector<TCIMValue>& elements) {
  TCIMValue value;
  // The type is set before packing, and the elements are taken as they are, without conversion.
  value.type_ = static_cast<std::uint8_t>(type);
  value.SetNumberArray(elements);
  return value;
}

TCIMValue TCIMValue::Null(int type) {
  // Any valid code gives a null, including array codes and the namespace handle code.
  if (!TCIMTypes::IsValid(type)) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "unknown type " + std::to_string(type));
  }
  TCIMValue v;
  v.type_ = type;
  return v;
}

TCIMValue TCIMValue::Boolean(bool value) { return Make(kCIMBoolean, value); }

TCIMValue TCIMValue::Unsigned(int type, std::uint64_t value) {
  // IsUnsigned looks at the element type, so array codes are rejected on their own.
  if (TCIMTypes::IsArray(type) || !TCIMTypes::IsUnsigned(type)) Mismatch(TCIMTypes::Name(type) + " is not unsigned");
  // The range follows the width: 256 for uint8 gives kTypeMismatch.
  if (value > MaxUnsigned(TCIMTypes::IntegerBits(type))) {
    Mismatch(std::to_string(value) + " does not fit " + TCIMTypes::Name(type));
  }
  return Make(type, value);
}

TCIMValue TCIMValue::Signed(int type, std::int64_t value) {
  if (TCIMTypes::IsArray(type) || !TCIMTypes::IsSigned(type)) Mismatch(TCIMTypes::Name(type) + " is not signed");
  int bits = TCIMTypes::IntegerBits(type);
  // For sint8 only -128..127 fit.
  if (value > MaxSigned(bits) || value < MinSigned(bits)) {
    Mismatch(std::to_string(value) + " does not fit " + TCIMTypes::Name(type));
  }
  return Make(type, value);
}

TCIMValue TCIMValue::Real(int type, double value) {
  if (TCIMTypes::IsArray(type) || !TCIMTypes::IsReal(type)) Mismatch(TCIMTypes::Name(type) + " is not real");
  // A real32 is rounded to float precision at once, so the double it keeps equals the float it
  // stands for.
  if (type == kCIMReal32) value = static_cast<float>(value);
  return Make(type, value);
}

TCIMValue TCIMValue::Char16(std::string utf8Character) {
  // Exactly one code point of at most three UTF-8 bytes is accepted, so an emoji or "ab" is
  // rejected.
  if (!IsChar16Text(utf8Character)) BadText(kCIMChar16, utf8Character);
  return Make(kCIMChar16, std::move(utf8Character));
}

TCIMValue TCIMValue::DateTime(std::string text) {
  if (!IsDateTimeText(text)) BadText(kCIMDateTime, text);
  return Make(kCIMDateTime, std::move(text));
}

TCIMValue TCIMValue::DateTime(const TCIMDateTime& time) { return DateTime(time.ToString()); }

TCIMValue TCIMValue::Reference(const TCIMReference& reference) {
  // A copy of the reference is held behind a shared pointer, so copies of the value share that one
  // reference.
  return Make(kCIMReference, std::make_shared<const TCIMReference>(reference));
}

TCIMValue TCIMValue::Reference(TCIMReference&& reference) {
  return Make(kCIMReference, std::make_shared<const TCIMReference>(std::move(reference)));
}

TCIMValue TCIMValue::Namespace(std::shared_ptr<ICIMNamespace> nameSpace) {
  // A null handle is refused, so a non-null namespace value always points to a namespace.
  if (!nameSpace) throw TZPKException(TZPKStatusCode::kInvalidParameter, "null namespace handle");
  return Make(kCIMNamespaceHandle, std::move(nameSpace));
}

TCIMValue TCIMValue::FromText(int type, std::string_view text) {
  // Only scalar types with a text form are parsed; arrays, references, handles, none and unknown
  // codes give kInvalidParameter.
  if (TCIMTypes::IsArray(type) || type == kCIMReference || type == kCIMNamespaceHandle ||
      !TCIMTypes::IsValid(type) || type == kCIMTypeNone) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        TCIMTypes::Name(type) + " values have no text form");
  }
  switch (type) {
    // A string keeps its blanks, and so does a char16 on the next line. Only the other types are
    // trimmed.
    case kCIMString: return Make(kCIMString, std::string(text));
    case kCIMChar16: return Char16(std::string(text));
    case kCIMDateTime: return DateTime(std::string(Trimmed(text)));
    case kCIMBoolean: {
      std::string_view t = Trimmed(text);
      // Booleans accept TRUE and FALSE in any case, with blanks around them.
      if (EqualsNoCase(t, "TRUE")) return Boolean(true);
      if (EqualsNoCase(t, "FALSE")) return Boolean(false);
      BadText(type, text);
    }
    case kCIMReal32:
    case kCIMReal64: {
      std::string_view t = Trimmed(text);
      // from_chars takes no leading '+', so it is removed here. Integers handle their sign below.
      if (!t.empty() && t[0] == '+') t.remove_prefix(1);
      double value = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) BadText(type, text);
      if (type == kCIMReal32 && std::isfinite(value) &&
          std::fabs(value) > std::numeric_limits<float>::max()) {
        if (!RoundsToFiniteReal32(t)) BadText(type, text);
        // The accepted text is clamped to the largest float with its sign, so "-3.4028235e+38"
        // gives minus that float.
        return Real(type, std::copysign(std::numeric_limits<float>::max(), value));
      }
      return Real(type, value);
    }
    default: break;
  }
  // Integers.
  std::string_view t = Trimmed(text);
  bool negative = false;
  // One sign is allowed; after it the magnitude is parsed on its own.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  if (!ParseMagnitude(t, magnitude)) BadText(type, text);
  int bits = TCIMTypes::IntegerBits(type);
  if (TCIMTypes::IsUnsigned(type)) {
    // "-0" passes as 0, "-1" fails for every unsigned type, and "256" fails for uint8.
    if ((negative && magnitude != 0) || magnitude > MaxUnsigned(bits)) BadText(type, text);
    return Make(type, magnitude);
  }
  std::uint64_t limit = negative ? static_cast<std::uint64_t>(MaxSigned(bits)) + 1
                                 : static_cast<std::uint64_t>(MaxSigned(bits));
  if (magnitude > limit) BadText(type, text);
  // Subtracting in uint64 wraps to two's complement: magnitude 128 gives 2^64 - 128, which casts
  // to -128.
  std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return Make(type, value);
}

void TCIMValue::RequireNotNull() const {
  if (IsNull()) throw TZPKException(TZPKStatusCode::kNullValue);
}

std::uint64_t TCIMValue::ReadUnsigned(int bits) const {
  RequireNotNull();
  // Unsigned values are read into any getter at least as wide: a uint8 reads through GetUint32,
  // while a uint64 read through GetUint32 is a mismatch.
  if (IsArray() || !TCIMTypes::IsUnsigned(type_) || TCIMTypes::IntegerBits(type_) > bits) {
    Mismatch(TCIMTypes::Name(type_) + (IsArray() ? "[]" : "") + " read as uint" + std::to_string(bits));
  }
  return std::get<std::uint64_t>(data_);
}

std::int64_t TCIMValue::ReadSigned(int bits) const {
  RequireNotNull();
  // A signed value reads through any getter at least as wide.
  if (!IsArray() && TCIMTypes::IsSigned(type_) && TCIMTypes::IntegerBits(type_) <= bits) {
    return std::get<std::int64_t>(data_);
  }
  // An unsigned value reads as signed only when the getter is strictly wider: uint32 through
  // GetSint64 passes, and uint64 through GetSint64 fails.
  if (!IsArray() && TCIMTypes::IsUnsigned(type_) && TCIMTypes::IntegerBits(type_) < bits) {
    return static_cast<std::int64_t>(std::get<std::uint64_t>(data_));
  }
  Mismatch(TCIMTypes::Name(type_) + (IsArray() ? "[]" : "") + " read as sint" + std::to_string(bits));
}

bool TCIMValue::GetBoolean() const {
  RequireNotNull();
  if (type_ != kCIMBoolean) Mismatch(TCIMTypes::Name(type_) + " read as boolean");
  return std::get<bool>(data_);
}

std::uint8_t TCIMValue::GetUint8() const { return static_cast<std::uint8_t>(ReadUnsigned(8)); }
std::uint16_t TCIMValue::GetUint16() const { return static_cast<std::uint16_t>(ReadUnsigned(16)); }
std::uint32_t TCIMValue::GetUint32() const { return static_cast<std::uint32_t>(ReadUnsigned(32)); }
std::uint64_t TCIMValue::GetUint64() const { return ReadUnsigned(64); }
std::int8_t TCIMValue::GetSint8() const { return static_cast<std::int8_t>(ReadSigned(8)); }
std::int16_t TCIMValue::GetSint16() const { return static_cast<std::int16_t>(ReadSigned(16)); }
std::int32_t TCIMValue::GetSint32() const { return static_cast<std::int32_t>(ReadSigned(32)); }
std::int64_t TCIMValue::GetSint64() const { return ReadSigned(64); }

float TCIMValue::GetReal32() const {
  RequireNotNull();
  if (type_ != kCIMReal32) Mismatch(TCIMTypes::Name(type_) + " read as real32");
  // Only real32 reads as float. A real64 must use GetReal64, which takes both.
  return static_cast<float>(std::get<double>(data_));
}

double TCIMValue::GetReal64() const {
  RequireNotNull();
  if (type_ != kCIMReal32 && type_ != kCIMReal64) Mismatch(TCIMTypes::Name(type_) + " read as real64");
  return std::get<double>(data_);
}

const std::string& TCIMValue::GetString() const {
  RequireNotNull();
  // string, char16 and datetime all keep their text and read through this getter.
  if (IsArray() || !TCIMTypes::IsTextual(type_)) Mismatch(TCIMTypes::Name(type_) + " read as text");
  return std::get<std::string>(data_);
}

TCIMDateTime TCIMValue::GetDateTime() const {
  RequireNotNull();
  if (type_ != kCIMDateTime) Mismatch(TCIMTypes::Name(type_) + " read as datetime");
  const std::string& t = std::get<std::string>(data_);
  // An interval or a datetime with '*' has no single point in time, so it gives kTypeMismatch.
  if (t[21] == ':' || t.find('*') != std::string::npos) Mismatch("interval " + t + " read as a point in time");
  auto num = [&](size_t pos, size_t len) { return std::stoi(t.substr(pos, len)); };
  // The offset is the three digits after index 21, signed by the character at 21: "-060" gives
  // -60.
  int offset = num(22, 3) * (t[21] == '-' ? -1 : 1);
  return TCIMDateTime(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2), num(15, 6),
                      offset);
}

const TCIMReference& TCIMValue::GetReference() const {
  RequireNotNull();
  if (type_ != kCIMReference) Mismatch(TCIMTypes::Name(type_) + " read as reference");
  return *std::get<std::shared_ptr<const TCIMReference>>(data_);
}

std::shared_ptr<ICIMNamespace> TCIMValue::GetNamespace() const {
  RequireNotNull();
  if (type_ != kCIMNamespaceHandle) Mismatch(TCIMTypes::Name(type_) + " read as a namespace handle");
  return std::get<std::shared_ptr<ICIMNamespace>>(data_);
}

void TCIMValue::RequireArray() const {
  RequireNotNull();
  if (!IsArray()) Mismatch(TCIMTypes::Name(type_) + " read as an array");
}

const std::vector<TCIMValue>& TCIMValue::GetArray() const {
  RequireArray();
  // Packed numbers have no TCIMValue elements to return by reference, so a vector is built once
  // and cached in the block.
  if (const auto* numbers = std::get_if<TNumberArrayRef>(&data_)) {
    const TNumberArray& array = **numbers;
    std::vector<TCIMValue>* view = array.view.load(std::memory_order_acquire);
    if (view == nullptr) {
      auto built = std::make_unique<std::vector<TCIMValue>>();
      built->reserve(array.size);
      for (size_t i = 0; i < array.size; ++i) built->push_back(array.At(TCIMTypes::ElementType(type_), i));
      // Two threads may build at once. The first store wins; the loser's vector is freed by its
      // unique_ptr, and the failed exchange has loaded the winner into view, so both return the
      // same vector.
      if (array.view.compare_exchange_strong(view, built.get(), std::memory_order_acq_rel)) view = built.release();
    }
    return *view;
  }
  // Text arrays are returned directly, owned or shared; RequireArray has already ruled out null.
  return *TextElements();
}

bool TCIMValue::NumberArrayKey(std::size_t maxElements, std::string& key) const {
  const auto* ref = std::get_if<TNumberArrayRef>(&data_);
  // Only packed number arrays of at most maxElements elements give a key; for anything else false
  // is returned and key is left as it was.
  if (ref == nullptr || (*ref)->size > maxElements) return false;
  const TNumberArray& array = **ref;
  WriteNumberArrayKey(
      type_, array.hasNulls, array.size, [&](std::size_t i) { return array.Bits()[i]; },
      [&](std::size_t i) { return array.IsNullAt(i); }, key);
  return true;
}

std::size_t TCIMValue::GetArraySize() const {
  RequireArray();
  // The size comes from the block, without building the cached vector.
  if (const auto* numbers = std::get_if<TNumberArrayRef>(&data_)) return (*numbers)->size;
  return TextElements()->size();
}

void TCIMValue::ForEachArrayElement(const std::function<void(const TCIMValue&)>& visit) const {
  RequireArray();
  if (const auto* numbers = std::get_if<TNumberArrayRef>(&data_)) {
    // Elements are made one at a time for the visit; the cached vector is neither built nor used.
    for (size_t i = 0; i < (*numbers)->size; ++i) visit((*numbers)->At(TCIMTypes::ElementType(type_), i));
    return;
  }
  for (const TCIMValue& e : *TextElements()) visit(e);
}

std::string TCIMValue::ToString(int base) const {
  RequireNotNull();
  // A base outside 2..36 is refused for every type, though only integers use it.
  if (base < 2 || base > 36) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "base " + std::to_string(base));
  }
  if (IsArray()) {
    std::string text;
    bool first = true;
    ForEachArrayElement([&](const TCIMValue& e) {
      // Elements are joined with commas, and a null element leaves its slot empty: {1, null, 3}
      // gives "1,,3".
      if (!first) text += ',';
      first = false;
      if (!e.IsNull()) text += e.ToString(base);
    });
    return text;
  }
  char buffer[72];
  switch (type_) {
    // Booleans are written in capitals, the form FromText reads back.
    case kCIMBoolean: return std::get<bool>(data_) ? "TRUE" : "FALSE";
    case kCIMReal32:
    case kCIMReal64: return RealText(type_, std::get<double>(data_));
    case kCIMString:
    case kCIMChar16:
    case kCIMDateTime: return std::get<std::string>(data_);
    case kCIMReference: return GetReference().GetPath();
    case kCIMNamespaceHandle: return GetNamespace()->GetName();
    default: break;
  }
  if (TCIMTypes::IsUnsigned(type_)) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::uint64_t>(data_), base);
    return std::string(buffer, r.ptr);
  }
  // A signed value keeps its sign in any base: -255 in base 16 gives "-ff".
  auto r = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(data_), base);
  return std::string(buffer, r.ptr);
}

void TCIMValue::Set(std::uint64_t number) {
  // A scalar unsigned value keeps its width, so 300 set into a uint8 gives kTypeMismatch. Any
  // other value is replaced by a uint64.
  if (!IsArray() && TCIMTypes::IsUnsigned(type_)) {
    *this = Unsigned(type_, number);
  } else {
    *this = TCIMValue(number);
  }
}

// The value becomes a string whatever its type was.
void TCIMValue::Set(const std::string& text) { *this = TCIMValue(text); }

TCIMValue TCIMValue::ConvertTo(int type) const {
  // The same type, or kCIMTypeNone, gives a plain copy, nulls included.
  if (type == type_ || type == kCIMTypeNone) return *this;
  // A null takes the target type without further checks, so a null may even move between array and
  // scalar codes.
  if (IsNull()) return Null(type);
  if (TCIMTypes::IsArray(type) != IsArray()) {
    Mismatch(TCIMTypes::Name(type_) + (IsArray() ? "[]" : "") + " given for " + TCIMTypes::Name(type) +
             (TCIMTypes::IsArray(type) ? "[]" : ""));
  }
  if (IsArray()) {
    std::vector<TCIMValue> elements;
    elements.reserve(GetArraySize());
    ForEachArrayElement([&](const TCIMValue& e) { elements.push_back(e); });
    // The array constructor converts each element to the new element type and throws on the first
    // one that does not fit.
    return TCIMValue(type, std::move(elements));
  }

  if (TCIMTypes::IsInteger(type) && TCIMTypes::IsInteger(type_)) {
    if (TCIMTypes::IsUnsigned(type_)) {
      std::uint64_t v = std::get<std::uint64_t>(data_);
      if (TCIMTypes::IsUnsigned(type)) return Unsigned(type, v);
      // An unsigned value moves into a signed type only within its largest value: 200 to sint8
      // gives kTypeMismatch.
      if (v > static_cast<std::uint64_t>(MaxSigned(TCIMTypes::IntegerBits(type)))) {
        Mismatch(std::to_string(v) + " does not fit " + TCIMTypes::Name(type));
      }
      return Signed(type, static_cast<std::int64_t>(v));
    }
    std::int64_t v = std::get<std::int64_t>(data_);
    if (TCIMTypes::IsSigned(type)) return Signed(type, v);
    // A negative value never becomes unsigned: -1 to uint8 gives kTypeMismatch.
    if (v < 0) Mismatch(std::to_string(v) + " does not fit " + TCIMTypes::Name(type));
    return Unsigned(type, static_cast<std::uint64_t>(v));
  }
  if (TCIMTypes::IsReal(type)) {
    if (TCIMTypes::IsReal(type_)) return Real(type, std::get<double>(data_));
    // Integers become reals through double, so a uint64 above 2^53 may lose its low bits.
    if (TCIMTypes::IsUnsigned(type_)) return Real(type, static_cast<double>(std::get<std::uint64_t>(data_)));
    if (TCIMTypes::IsSigned(type_)) return Real(type, static_cast<double>(std::get<std::int64_t>(data_)));
  }
  if (TCIMTypes::IsTextual(type) && TCIMTypes::IsTextual(type_)) {
    // Texts move between textual types through FromText, so "abc" to datetime gives kTypeMismatch.
    return FromText(type, std::get<std::string>(data_));
  }
  // Any other pair, a boolean to an integer or a number to a string, gives kTypeMismatch.
  Mismatch(TCIMTypes::Name(type_) + " given for " + TCIMTypes::Name(type));
}

bool operator==(const TCIMValue& a, const TCIMValue& b) {
  // Different type codes are never equal, so 1 as uint8 differs from 1 as uint16.
  if (a.type_ != b.type_) return false;
  // Arrays of texts are equal by their elements, whether they share them or not.
  if (const auto* left = a.TextElements()) {
    const auto* right = b.TextElements();
    // An owned and a shared vector compare element by element; the same shared vector is equal at
    // once.
    return right != nullptr && (left == right || *left == *right);
  }
  // A packed array never equals a null of the same type, because the variant holds different
  // kinds.
  if (a.data_.index() != b.data_.index()) return false;
  if (a.IsArray() && !a.IsNull()) {
    if (a.GetArraySize() != b.GetArraySize()) return false;
    std::vector<TCIMValue> left;
    left.reserve(a.GetArraySize());
    a.ForEachArrayElement([&](const TCIMValue& e) { left.push_back(e); });
    size_t i = 0;
    bool same = true;
    // The elements of b are compared with those of a in order, once the sizes have matched.
    b.ForEachArrayElement([&](const TCIMValue& e) { same = same && left[i++] == e; });
    return same;
  }
  // References compare as paths, through TCIMReference's own equality.
  if (a.type_ == kCIMReference && !a.IsNull()) return a.GetReference() == b.GetReference();
  if (TCIMTypes::IsReal(a.type_) && !a.IsArray() && !a.IsNull()) {
    // A value equals itself, also when it is not a number.
    double x = std::get<double>(a.data_), y = std::get<double>(b.data_);
    // NaN is taken as equal to NaN here, and 0.0 equals -0.0 as doubles do.
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  // The rest compare the stored values: two nulls of one type are equal, and namespace handles
  // compare by pointer.
  return a.data_ == b.data_;
}

namespace {

constexpr std::size_t kLine = 64;
// The allocator keeps a block's size in the 16 bytes before it.
constexpr std::size_t kBlockHeader = 16;

void PrefetchBlock(const void* begin, std::size_t bytes, TCIMValue::TPrefetchFor use) {
  // Worked out as numbers: the header lies before the block, outside it.
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) - kBlockHeader;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(begin) + bytes;
  const auto address = [](std::uintptr_t number) { return reinterpret_cast<const void*>(number); };
  // For a free, only two addresses matter: this block's header and the next block's header just
  // past its end.
  if (use == TCIMValue::TPrefetchFor::kFree) {
    // Freeing reads this block's header and the next block's, just past its end.
    __builtin_prefetch(address(first));
    __builtin_prefetch(address(last));
    return;
  }
  // Every 64-byte step from the header to the end is touched: a 100-byte block at A touches A - 16
  // and A + 48.
  for (std::uintptr_t p = first; p <= last; p += kLine) __builtin_prefetch(address(p));
}

}  // namespace

void TCIMValue::PrefetchOwned(TPrefetchFor use, int depth) const {
  // depth limits how far nested values are followed; at depth 1 only this value's own block is
  // touched.
  if (depth <= 0) return;
  if (const auto* text = std::get_if<std::string>(&data_)) {
    // A short text lies in the value itself.
    if (text->capacity() > std::string().capacity()) PrefetchBlock(text->data(), text->capacity() + 1, use);
  } else if (const auto* elements = std::get_if<std::vector<TCIMValue>>(&data_)) {
    // An array with no capacity owns no block.
    if (elements->capacity() == 0) return;
    // Freeing an array reads its elements first.
    PrefetchBlock(elements->data(), elements->capacity() * sizeof(TCIMValue), TPrefetchFor::kRead);
    if (depth > 1) {
      // Elements are followed only while depth allows, each one level lower. Packed numbers and
      // shared vectors are not touched.
      for (const TCIMValue& element : *elements) element.PrefetchOwned(use, depth - 1);
    }
  }
}

}  // namespace NORXZPK20
