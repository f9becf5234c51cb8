#pragma once
// A CIM value: a type code (cim_type.h) and either null or data of that type.
// Arrays hold their elements as values of the element type (an element may
// be null). Reads are typed and widen: a uint8 reads as uint16, uint32 and
// uint64, an unsigned value reads as a wider signed one, real32 as real64.
// A read that does not fit throws status 5 (type mismatch); reading a null
// value throws status 6; reading a null or a scalar as an array throws too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/zpkos/cim_datetime.h"
#include "platform/zpkcore/cim_fwd.h"
#include "platform/zpkcore/cim_type.h"

namespace NORXZPK20 {

class TCIMValue {
 public:
  TCIMValue() = default;                   // untyped null
  TCIMValue(const std::string& text);      // NOLINT: a string value
  TCIMValue(std::string&& text);           // NOLINT
  TCIMValue(const char* text);             // NOLINT
  TCIMValue(std::uint64_t number);         // NOLINT: a uint64 value
  // An array value of array type `type` (for example 29, kCIMStringArray)
  // from `count` items. Texts suit string, char16 and datetime arrays,
  // numbers the integer arrays; every item is checked against the element type.
  TCIMValue(int type, std::size_t count, const std::string* items);
  TCIMValue(int type, std::size_t count, const std::uint64_t* items);
  TCIMValue(int type, std::size_t count, const std::uint32_t* items);
  TCIMValue(int type, std::size_t count, const std::int64_t* items);
  // An array value from element values, each converted to the element type.
  TCIMValue(int type, std::vector<TCIMValue> elements);

  static TCIMValue Null(int type);
  static TCIMValue Boolean(bool value);
  static TCIMValue Unsigned(int type, std::uint64_t value);  // uint8..uint64, range-checked
  static TCIMValue Signed(int type, std::int64_t value);     // sint8..sint64, range-checked
  static TCIMValue Real(int type, double value);             // real32 or real64
  static TCIMValue Char16(std::string utf8Character);
  static TCIMValue DateTime(std::string text);               // 25 characters
  static TCIMValue DateTime(const TCIMDateTime& time);
  static TCIMValue Reference(const TCIMReference& reference);
  static TCIMValue Reference(TCIMReference&& reference);
  // A namespace handle for the creation parameters of namespaces.
  static TCIMValue Namespace(std::shared_ptr<ICIMNamespace> nameSpace);
  // A scalar value of `type` from its text form (decimal or 0x-hex integers,
  // TRUE/FALSE in any case, reals, datetime); blanks around numbers and
  // booleans are ignored. Bad text throws status 5, as do a real32 that
  // rounds to infinity, a char16 beyond 16 bits and a datetime whose month,
  // day, hour, minute or second is out of range (or an interval not ending ":000").
  static TCIMValue FromText(int type, std::string_view text);

  int GetType() const { return type_; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool IsArray() const { return TCIMTypes::IsArray(type_); }

  bool GetBoolean() const;
  std::uint8_t GetUint8() const;
  std::uint16_t GetUint16() const;
  std::uint32_t GetUint32() const;
  std::uint64_t GetUint64() const;
  std::int8_t GetSint8() const;
  std::int16_t GetSint16() const;
  std::int32_t GetSint32() const;
  std::int64_t GetSint64() const;
  float GetReal32() const;
  double GetReal64() const;
  const std::string& GetString() const;  // string, char16 and datetime values
  TCIMDateTime GetDateTime() const;      // a datetime that is a point in time
  const TCIMReference& GetReference() const;
  std::shared_ptr<ICIMNamespace> GetNamespace() const;
  // The elements. Arrays of numbers and booleans are stored compactly and
  // get this element view on the first call; equal arrays may share it, as
  // equal arrays of texts may share their elements.
  const std::vector<TCIMValue>& GetArray() const;
  std::size_t GetArraySize() const;
  // Calls `visit` with each element in order, without building the element view.
  void ForEachArrayElement(const std::function<void(const TCIMValue&)>& visit) const;

  // The text form: integers in `base` (2..36; callers pass 10), booleans
  // TRUE/FALSE, reals in their shortest exact form, texts as they are,
  // references as their path, arrays as their elements joined by ","
  // (a null element gives ""). A null value throws status 6.
  std::string ToString(int base = 10) const;

  // Sets an unsigned number: an unsigned integer value keeps its type when
  // the number fits (status 5 otherwise); any other value becomes uint64.
  void Set(std::uint64_t number);
  // Makes this a string value.
  void Set(const std::string& text);

  // This value as `type`: integers convert when the number fits, integers
  // and reals to reals, text to char16/datetime when it is valid, arrays
  // element by element, null to a null of `type`. Anything else throws 5.
  TCIMValue ConvertTo(int type) const;

  friend bool operator==(const TCIMValue& a, const TCIMValue& b);

  // What a walk over many values will do with the memory they own: read it
  // all, or free it (the allocator reads a block's first and last bytes).
  enum class TPrefetchFor { kRead, kFree };
  // Asks the cache for the memory this value owns (the text of a string,
  // an array's elements) and, `depth` levels down, what that owns in turn
  // (depth 2: also the texts of a string array's elements), a few values
  // ahead of a walk: the memory of one value after another is then fetched
  // side by side instead of one miss at a time. Reads only what depth 1
  // fetched (an array's elements), and changes nothing.
  void PrefetchOwned(TPrefetchFor use, int depth) const;

 private:
  friend class TCIMArrayPool;
  // For a number array of at most `maxElements`: its type, null marks and
  // element bits into `key`, true; false for any other value.
  bool NumberArrayKey(std::size_t maxElements, std::string& key) const;
  // The same key for the number array of array type `type` that `elements`
  // (each of the element type) would make; false when they would not make one.
  static bool NumberArrayKey(int type, const std::vector<TCIMValue>& elements, std::size_t maxElements,
                             std::string& key);
  // The number array of array type `type` from `elements`, each of the
  // element type (NumberArrayKey said so), which are left as they are.
  static TCIMValue NumberArray(int type, const std::vector<TCIMValue>& elements);
  // The array of array type `type` holding `elements` (each of the element
  // type) in one block that its copies share instead of copying it.
  static TCIMValue SharedArray(int type, std::vector<TCIMValue>&& elements);
  // The elements of a text array, plain or shared; nullptr for any other value.
  const std::vector<TCIMValue>* TextElements() const;
  // A number element as the array block keeps it (0 for null).
  static std::uint64_t NumberBits(const TCIMValue& element);
  // An array of numbers or booleans in one block: 8 bytes an element after
  // a small header; the copies of a value share it.
  struct TNumberArray;
  class TNumberArrayRef {
   public:
    explicit TNumberArrayRef(TNumberArray* array) noexcept : array_(array) {}
    TNumberArrayRef(const TNumberArrayRef& other) noexcept;
    TNumberArrayRef(TNumberArrayRef&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
    TNumberArrayRef& operator=(TNumberArrayRef other) noexcept {
      std::swap(array_, other.array_);
      return *this;
    }
    ~TNumberArrayRef();
    const TNumberArray& operator*() const { return *array_; }
    const TNumberArray* operator->() const { return array_; }
    friend bool operator==(const TNumberArrayRef& a, const TNumberArrayRef& b) { return a.array_ == b.array_; }

   private:
    TNumberArray* array_;
  };
  // Arrays of texts hold their elements in a vector of their own or, when
  // the pool shares them, in one shared by their copies.
  using TSharedElements = std::shared_ptr<const std::vector<TCIMValue>>;
  using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                            std::shared_ptr<const TCIMReference>, std::shared_ptr<ICIMNamespace>,
                            std::vector<TCIMValue>, TNumberArrayRef, TSharedElements>;
  // Built in place: moving a whole variant in trips a false warning of g++ 12 under sanitizers.
  template <typename T>
  static TCIMValue Make(int type, T value) {
    TCIMValue v;
    v.type_ = type;
    v.data_.template emplace<T>(std::move(value));
    return v;
  }
  std::uint64_t ReadUnsigned(int bits) const;
  std::int64_t ReadSigned(int bits) const;
  void RequireNotNull() const;
  void RequireArray() const;
  void SetArray(std::vector<TCIMValue>&& elements);  // elements of the element type
  void SetNumberArray(const std::vector<TCIMValue>& elements);  // the same, of numbers

  // The data first: the type code then lies in the padding at the end of
  // the variant, and a value takes 40 bytes instead of 48.
  [[no_unique_address]] Data data_;
  std::uint8_t type_ = kCIMTypeNone;  // every code fits (cim_type.h)
};

}  // namespace NORXZPK20
