#pragma once
// Value types of instance properties: the kit's text and datetime types and
// the Property wrapper that carries a value with its null flag.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace cimple {

class String {
 public:
  String() = default;
  String(const char* text) : rep_(text != nullptr ? text : "") {}  // NOLINT: implicit by design
  String(const std::string& text) : rep_(text) {}                 // NOLINT: implicit by design

  void assign(const char* text) { rep_ = text != nullptr ? text : ""; }
  void assign(const String& other) { rep_ = other.rep_; }
  void append(const String& other) { rep_ += other.rep_; }
  const char* c_str() const { return rep_.c_str(); }
  std::size_t size() const { return rep_.size(); }
  const std::string& str() const { return rep_; }

  friend bool operator==(const String&, const String&) = default;

 private:
  std::string rep_;
};

// A CIM datetime "yyyymmddhhmmss.mmmmmmsutc" or interval
// "ddddddddhhmmss.mmmmmm:000"; the default is the zero interval.
class Datetime {
 public:
  Datetime() : text_("00000000000000.000000:000") {}
  // Throws std::invalid_argument for text of another form.
  explicit Datetime(const std::string& text);
  static bool valid(const std::string& text);
  const std::string& text() const { return text_; }
  bool is_interval() const { return text_[21] == ':'; }

  friend bool operator==(const Datetime&, const Datetime&) = default;

 private:
  std::string text_;
};

template <class T>
using Array = std::vector<T>;

template <class T>
struct Property {
  T value{};
  bool null = true;

  void set(const T& v) {
    value = v;
    null = false;
  }
  void clear() {
    value = T{};
    null = true;
  }
};

class Instance;
// A reference property holds the key values of the referenced instance.
using Ref = std::shared_ptr<Instance>;

// The value of one property or reference slot of an instance: one of the
// scalar or array property types, or a reference.
using Slot_Value = std::variant<
    Property<bool>, Property<std::uint8_t>, Property<std::int8_t>, Property<std::uint16_t>,
    Property<std::int16_t>, Property<std::uint32_t>, Property<std::int32_t>,
    Property<std::uint64_t>, Property<std::int64_t>, Property<String>, Property<Datetime>,
    Property<Array<bool>>, Property<Array<std::uint8_t>>, Property<Array<std::int8_t>>,
    Property<Array<std::uint16_t>>, Property<Array<std::int16_t>>, Property<Array<std::uint32_t>>,
    Property<Array<std::int32_t>>, Property<Array<std::uint64_t>>, Property<Array<std::int64_t>>,
    Property<Array<String>>, Property<Array<Datetime>>, Property<Ref>>;

}  // namespace cimple
