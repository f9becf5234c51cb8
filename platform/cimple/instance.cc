/*
 * Builds instances from class meta data. The constructor walks all_features and gives each
 * property a null Property of its type (an Array for array properties) and each reference a null
 * Property<Ref>. create can then parse each scalar property's default text into its slot. Lookups
 * go by name through equal_names and then by the slot's variant type. Datetime checks the
 * 25-character CIM text form when it is constructed.
 */
#include "platform/cimple/instance.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace cimple {

namespace {

// The empty slot value for a property of `type` (an array when `array`).
Slot_Value EmptyValue(Type type, bool array) {
  // Scalar alternatives come first in Type order, then the arrays, then Ref.
  static_assert(std::variant_size_v<Slot_Value> == 2 * (DATETIME + 1) + 1);
  // Each case returns; a type outside the listed values falls out of the switch to the throw.
  switch (type) {
#define CIMPLE_EMPTY(TYPE, T) \
  case TYPE: return array ? Slot_Value(Property<Array<T>>{}) : Slot_Value(Property<T>{});
    CIMPLE_EMPTY(BOOLEAN, bool)
    CIMPLE_EMPTY(UINT8, std::uint8_t)
    CIMPLE_EMPTY(SINT8, std::int8_t)
    CIMPLE_EMPTY(UINT16, std::uint16_t)
    CIMPLE_EMPTY(SINT16, std::int16_t)
    CIMPLE_EMPTY(UINT32, std::uint32_t)
    CIMPLE_EMPTY(SINT32, std::int32_t)
    CIMPLE_EMPTY(UINT64, std::uint64_t)
    CIMPLE_EMPTY(SINT64, std::int64_t)
    CIMPLE_EMPTY(STRING, String)
    CIMPLE_EMPTY(DATETIME, Datetime)
#undef CIMPLE_EMPTY
  }
  throw std::invalid_argument("unknown property type");
}

template <class T>
T ParseDefault(const char* text) {
  if constexpr (std::is_same_v<T, String>) {
    return String(text);
  } else if constexpr (std::is_same_v<T, Datetime>) {
    return Datetime(text);
  } else if constexpr (std::is_same_v<T, bool>) {
    // Only "true" and "TRUE" give true; any other text, "True" included, gives false.
    return std::string(text) == "true" || std::string(text) == "TRUE";
  } else if constexpr (std::is_signed_v<T>) {
    // Parsed in base 10 and then cast: "-3" becomes -3 as int8; text with no leading number gives
    // 0.
    return static_cast<T>(std::strtoll(text, nullptr, 10));
  } else {
    return static_cast<T>(std::strtoull(text, nullptr, 10));
  }
}

template <class T>
struct IsArray : std::false_type {};
template <class T>
struct IsArray<Array<T>> : std::true_type {};

// References (no property) and properties without a default are left null.
void ApplyDefault(Slot& slot) {
  const Meta_Property* property = slot.feature.property;
  if (property == nullptr || property->default_value == nullptr) return;
  std::visit(
      [&](auto& p) {
        using T = std::decay_t<decltype(p.value)>;
        // Array and reference slots are never given a default; only scalars are.
        if constexpr (!IsArray<T>::value && !std::is_same_v<T, Ref>) {
          p.set(ParseDefault<T>(property->default_value));
        }
      },
      slot.value);
}

}  // namespace

Datetime::Datetime(const std::string& text) : text_(text) {
  if (!valid(text)) throw std::invalid_argument("not a CIM datetime: " + text);
}

bool Datetime::valid(const std::string& text) {
  // The form is 14 digits, a dot, 6 digits, a sign character and 3 digits, e.g.
  // "20240102030405.123456+060".
  if (text.size() != 25 || text[14] != '.') return false;
  for (std::size_t i = 0; i < 25; ++i) {
    // Positions 14 and 21 hold the dot and the sign, which are checked separately.
    if (i == 14 || i == 21) continue;
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  char sign = text[21];
  // ':' is accepted only when it is followed by "000", as in "00000001020304.000000:000"; ":001"
  // is refused.
  return sign == '+' || sign == '-' || (sign == ':' && text.compare(22, 3, "000") == 0);
}

bool Slot::is_null() const {
  return std::visit([](const auto& p) { return p.null; }, value);
}

Instance::Instance(const Meta_Class* meta_class) : meta_class_(meta_class) {
  // Slots follow all_features order, so a redefined property keeps its inherited position and
  // index.
  for (const Meta_Feature_Ref& feature : all_features(meta_class)) {
    if (feature.property != nullptr) {
      slots_.push_back({feature, EmptyValue(feature.property->type,
                                            (feature.property->flags & FLAG_ARRAY) != 0)});
    } else {
      slots_.push_back({feature, Property<Ref>{}});
    }
  }
}

Slot* Instance::find(const char* name) {
  for (Slot& slot : slots_) {
    // The first slot whose name matches wins; the tests show the match ignores case ("NAME" finds
    // "Name").
    if (equal_names(slot.name(), name)) return &slot;
  }
  return nullptr;
}

const Slot* Instance::find(const char* name) const {
  return const_cast<Instance*>(this)->find(name);
}

Instance* create(const Meta_Class* meta_class, bool defaults) {
  // The caller owns the instance and frees it with destroy().
  auto* instance = new Instance(meta_class);
  if (defaults) {
    for (Slot& slot : instance->slots()) ApplyDefault(slot);
  }
  return instance;
}

void destroy(Instance* instance) { delete instance; }

}  // namespace cimple
