/*
 * Tests for TCIMValue: array construction from raw type codes, widening reads, null and scalar
 * handling, FromText parsing, ToString forms, Set and ConvertTo, and how TCIMArrayPool shares
 * number and text arrays. Each refusal is checked by comparing the status that StatusOf reports
 * for a lambda with the expected code, so a test tells type mismatch (5) apart from a null read
 * (6) and an invalid parameter.
 */
#include "platform/zpkcore/cim_value.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/zpkcore/cim_array_pool.h"
#include "platform/zpkcore/cim_reference.h"
#include "platform/zpkcore/cim_test_util.h"

namespace NORXZPK20 {
namespace {

// The literal codes 29 and 22 must equal the named array constants, so callers that pass plain
// ints build the same arrays as those using the names.
TEST(CIMValue, ArrayTypeCodesCallersPass) {
  EXPECT_EQ(kCIMStringArray, 29);
  EXPECT_EQ(kCIMUint32Array, 22);
  const std::string texts[] = {"drv-#1.0", "net-#2.0"};
  TCIMValue files(29, 2, texts);
  ASSERT_EQ(files.GetArraySize(), 2u);
  EXPECT_EQ(files.GetArray()[1].GetString(), "net-#2.0");
  // 4294967295 is the largest uint32, so it passes the element check and prints in full.
  const std::uint32_t numbers[] = {203, 4294967295u};
  TCIMValue os(22, 2, numbers);
  EXPECT_EQ(os.GetArray()[1].GetUint32(), 4294967295u);
  EXPECT_EQ(os.ToString(10), "203,4294967295");

  // 1 << 32 is 4294967296, one past the uint32 maximum, so the element check against
  // kCIMUint32Array refuses it.
  const std::uint64_t tooBig[] = {1ull << 32};
  EXPECT_EQ(StatusOf([&] { TCIMValue(22, 1, tooBig); }), TZPKStatusCode::kTypeMismatch);
  // kCIMString is a scalar code, so an array constructor given it fails with an invalid parameter
  // rather than a type mismatch.
  EXPECT_EQ(StatusOf([&] { TCIMValue(kCIMString, 2, texts); }), TZPKStatusCode::kInvalidParameter);
}

// 200 fits every wider unsigned and sint16, but sint8 stops at 127, so that one read is refused.
TEST(CIMValue, ReadsWidenButNeverNarrow) {
  TCIMValue u8 = TCIMValue::Unsigned(kCIMUint8, 200);
  EXPECT_EQ(u8.GetUint8(), 200);
  EXPECT_EQ(u8.GetUint16(), 200);
  EXPECT_EQ(u8.GetUint32(), 200u);
  EXPECT_EQ(u8.GetUint64(), 200u);
  EXPECT_EQ(u8.GetSint16(), 200);
  EXPECT_EQ(StatusOf([&] { u8.GetSint8(); }), TZPKStatusCode::kTypeMismatch);

  TCIMValue u16 = TCIMValue::Unsigned(kCIMUint16, 3);
  // Reads never narrow, even when the number would fit: uint16 3 does not read as uint8.
  EXPECT_EQ(StatusOf([&] { u16.GetUint8(); }), TZPKStatusCode::kTypeMismatch);
  // A negative signed value never reads as unsigned, however wide.
  EXPECT_EQ(StatusOf([&] { TCIMValue::Signed(kCIMSint8, -1).GetUint64(); }),
            TZPKStatusCode::kTypeMismatch);
  // Reads do not parse text: the string "3" is not a number.
  EXPECT_EQ(StatusOf([&] { TCIMValue("3").GetUint16(); }), TZPKStatusCode::kTypeMismatch);
  EXPECT_FLOAT_EQ(TCIMValue::Real(kCIMReal32, 1.5).GetReal64(), 1.5);
}

// A typed null keeps its code. Reading it as an array gives the null status 6, while reading a
// scalar as an array gives 5.
TEST(CIMValue, NullAndScalarAreNotArrays) {
  TCIMValue typedNull = TCIMValue::Null(kCIMStringArray);
  EXPECT_TRUE(typedNull.IsNull());
  EXPECT_EQ(typedNull.GetType(), kCIMStringArray);
  EXPECT_EQ(StatusOf([&] { typedNull.GetArray(); }), TZPKStatusCode::kNullValue);
  EXPECT_EQ(StatusOf([&] { typedNull.ToString(10); }), TZPKStatusCode::kNullValue);
  EXPECT_EQ(StatusOf([&] { TCIMValue().GetUint16(); }), TZPKStatusCode::kNullValue);
  EXPECT_EQ(StatusOf([&] { TCIMValue("x").GetArray(); }), TZPKStatusCode::kTypeMismatch);
  // Zero items still make a non-null array, so reading it as a scalar is a type mismatch, not a
  // null read.
  EXPECT_EQ(StatusOf([&] { TCIMValue(22, 0, static_cast<const std::uint32_t*>(nullptr)).GetUint32(); }),
            TZPKStatusCode::kTypeMismatch);
}

TEST(CIMValue, FromTextAcceptsExactlyTheValidForms) {
  struct Case {
    int type;
    const char* text;
    const char* expected;  // nullptr: refused with status 5
  };
  // Bounds and forms: 256 and -129 are one past uint8 and sint8, 2^64 one past uint64; blanks
  // around " 7\n" and " true " are trimmed, but the string " a & b " keeps its blanks; "0x1F" is
  // 31; 1e39 is beyond the real32 range and rounds to infinity; "\xC3\xA9" is one character in two
  // UTF-8 bytes, while "ab" is two characters; an interval datetime ends ":000".
  const Case cases[] = {
      {kCIMUint8, "255", "255"},       {kCIMUint8, "256", nullptr},   {kCIMUint8, "-1", nullptr},
      {kCIMUint8, " 7\n", "7"},        {kCIMUint16, "0x1F", "31"},    {kCIMUint16, "", nullptr},
      {kCIMUint16, "12a", nullptr},    {kCIMSint8, "-128", "-128"},   {kCIMSint8, "-129", nullptr},
      {kCIMSint64, "-9223372036854775808", "-9223372036854775808"},
      {kCIMUint64, "18446744073709551616", nullptr},
      {kCIMBoolean, " true ", "TRUE"}, {kCIMBoolean, "False", "FALSE"}, {kCIMBoolean, "yes", nullptr},
      {kCIMReal64, "1.5e3", "1500"},   {kCIMReal64, "+0.25", "0.25"},  {kCIMReal32, "1e39", nullptr},
      {kCIMReal64, "1.2.3", nullptr},  {kCIMString, " a & b ", " a & b "},
      {kCIMChar16, "\xC3\xA9", "\xC3\xA9"}, {kCIMChar16, "ab", nullptr},
      {kCIMDateTime, "20240131120000.000000+060", "20240131120000.000000+060"},
      {kCIMDateTime, "00000001020304.000000:000", "00000001020304.000000:000"},
      {kCIMDateTime, "2024-01-31", nullptr},
  };
  // SCOPED_TRACE adds the type name and the input text to any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TCIMTypes::Name(c.type)) + " '" + c.text + "'");
    if (c.expected == nullptr) {
      EXPECT_EQ(StatusOf([&] { TCIMValue::FromText(c.type, c.text); }), TZPKStatusCode::kTypeMismatch);
    } else {
      TCIMValue v = TCIMValue::FromText(c.type, c.text);
      EXPECT_EQ(v.GetType(), c.type);
      // Comparing ToString output checks the normalized form: booleans print uppercase and "1.5e3"
      // prints as 1500.
      EXPECT_EQ(v.ToString(10), c.expected);
    }
  }
  // The "-090" offset comes back as -90, the last argument of the expected TCIMDateTime.
  EXPECT_EQ(TCIMValue::FromText(kCIMDateTime, "20240131120000.000000-090").GetDateTime(),
            TCIMDateTime(2024, 1, 31, 12, 0, 0, 0, -90));
}

TEST(CIMValue, ToStringForms) {
  // Base 16 prints lowercase digits.
  EXPECT_EQ(TCIMValue::Unsigned(kCIMUint32, 255).ToString(16), "ff");
  EXPECT_EQ(TCIMValue::Signed(kCIMSint16, -12).ToString(10), "-12");
  // A real32 0.1 prints in the shortest form that is exact for a float, not as the longer double
  // expansion.
  EXPECT_EQ(TCIMValue::Real(kCIMReal32, 0.1).ToString(10), "0.1");
  TCIMReference ref("Disk", "root/cimv2");
  ref.AddKey("DeviceID", TCIMValue("d\"1"));
  // The reference path is namespace, ":", class, ".", then key="value", with the quote inside the
  // value escaped by a backslash.
  EXPECT_EQ(TCIMValue::Reference(ref).ToString(10), "root/cimv2:Disk.DeviceID=\"d\\\"1\"");
  std::vector<TCIMValue> withNull{TCIMValue("a"), TCIMValue::Null(kCIMString), TCIMValue("c")};
  // The null middle element prints as empty text, giving two commas in a row.
  EXPECT_EQ(TCIMValue(kCIMStringArray, withNull).ToString(10), "a,,c");
}

TEST(CIMValue, SetAndConvertKeepTypesOrRefuse) {
  TCIMValue v = TCIMValue::Unsigned(kCIMUint16, 1);
  // Set keeps uint16 while the number fits. 65535 is the maximum, so 65536 is refused.
  v.Set(std::uint64_t{65535});
  EXPECT_EQ(v.GetType(), kCIMUint16);
  EXPECT_EQ(StatusOf([&] { v.Set(std::uint64_t{65536}); }), TZPKStatusCode::kTypeMismatch);
  TCIMValue text("abc");
  // A non-integer value given a number becomes uint64.
  text.Set(std::uint64_t{5});
  EXPECT_EQ(text.GetType(), kCIMUint64);

  // Unlike reads, ConvertTo narrows when the number fits: 3 fits uint8, and 300 does not fit its
  // 255 maximum.
  EXPECT_EQ(TCIMValue(std::uint64_t{3}).ConvertTo(kCIMUint8).GetUint8(), 3);
  EXPECT_EQ(TCIMValue(std::uint64_t{3}).ConvertTo(kCIMSint32).GetSint32(), 3);
  EXPECT_EQ(StatusOf([] { TCIMValue(std::uint64_t{300}).ConvertTo(kCIMUint8); }),
            TZPKStatusCode::kTypeMismatch);
  // ConvertTo does not parse text into numbers, and it does not make a scalar into an array.
  EXPECT_EQ(StatusOf([] { TCIMValue("3").ConvertTo(kCIMUint16); }), TZPKStatusCode::kTypeMismatch);
  EXPECT_EQ(StatusOf([] { TCIMValue("3").ConvertTo(kCIMStringArray); }),
            TZPKStatusCode::kTypeMismatch);
  // A null converts to a null of the requested type.
  EXPECT_TRUE(TCIMValue().ConvertTo(kCIMUint16).IsNull());
  EXPECT_EQ(TCIMValue().ConvertTo(kCIMUint16).GetType(), kCIMUint16);
}

// Equal number arrays share one block and one element view; arrays that
// differ in type, length, an element or a null stay apart.
TEST(CIMValue, ThePoolSharesOnlyEqualNumberArrays) {
  const std::uint64_t os[] = {203, 204};
  auto uint32s = [](std::vector<TCIMValue> elements) { return TCIMValue(kCIMUint32Array, std::move(elements)); };
  TCIMArrayPool pool;
  TCIMValue first(kCIMUint32Array, 2, os);
  TCIMValue second(kCIMUint32Array, 2, os);
  pool.Share(first);
  pool.Share(second);
  EXPECT_EQ(&first.GetArray(), &second.GetArray());
  // Each array differs from first in one respect: element type, length, one element, a null, or a
  // 0. NumberBits stores a null as 0, so only the null marks in the key keep the last two apart.
  const TCIMValue others[] = {
      TCIMValue(kCIMUint64Array, 2, os),
      TCIMValue(kCIMUint32Array, 1, os),
      uint32s({TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Unsigned(kCIMUint32, 205)}),
      uint32s({TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Null(kCIMUint32)}),
      uint32s({TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Unsigned(kCIMUint32, 0)}),
  };
  // Each item is copied by value. Share must leave the value equal to what it was and must not
  // attach it to first's block.
  for (TCIMValue other : others) {
    const TCIMValue before = other;
    pool.Share(other);
    EXPECT_TRUE(other == before);
    EXPECT_NE(&other.GetArray(), &first.GetArray()) << other.ToString(10);
  }
  // Once shared, the null element is still null and still prints as empty text.
  TCIMValue nulls = uint32s({TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Null(kCIMUint32)});
  pool.Share(nulls);
  EXPECT_EQ(nulls.ToString(10), "203,");
  EXPECT_TRUE(nulls.GetArray()[1].IsNull());
  // Share leaves a scalar string as it is.
  TCIMValue text("203");
  pool.Share(text);
  EXPECT_EQ(text.GetString(), "203");

  // Made by the pool from elements: shared alike, the elements left empty.
  std::vector<TCIMValue> elements{TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Unsigned(kCIMUint32, 204)};
  // pool.Array takes the elements by reference and leaves the vector empty. Equal content reuses
  // first's block, so the element views have the same address.
  TCIMValue made = pool.Array(kCIMUint32Array, elements);
  EXPECT_TRUE(elements.empty());
  EXPECT_EQ(&made.GetArray(), &first.GetArray());
  elements = {TCIMValue::Unsigned(kCIMUint32, 203), TCIMValue::Null(kCIMUint32)};
  // An array with a null mark matches only the earlier array with the same null.
  EXPECT_EQ(&pool.Array(kCIMUint32Array, elements).GetArray(), &nulls.GetArray());
  elements = {TCIMValue::Unsigned(kCIMUint32, 7), TCIMValue::Unsigned(kCIMUint32, 8)};
  // New content gets a fresh array that is not equal to first.
  TCIMValue fresh = pool.Array(kCIMUint32Array, elements);
  EXPECT_EQ(fresh.ToString(10), "7,8");
  EXPECT_FALSE(fresh == first);
  // Text elements also go through pool.Array and are taken from the vector in the same way.
  elements = {TCIMValue("7979"), TCIMValue::Null(kCIMString)};
  TCIMValue texts = pool.Array(kCIMStringArray, elements);
  EXPECT_EQ(texts.GetType(), kCIMStringArray);
  EXPECT_EQ(texts.ToString(10), "7979,");
  EXPECT_TRUE(elements.empty());
}

// Text arrays the pool makes are shared from the second equal one on; a
// shared array equals one of its own, and arrays that differ in type, an
// element, a null or an empty text stay apart.
TEST(CIMValue, ThePoolSharesRepeatedTextArrays) {
  TCIMArrayPool pool;
  auto make = [&](int type, std::vector<TCIMValue> elements) { return pool.Array(type, elements); };
  auto strings = [](std::initializer_list<const char*> texts) {
    std::vector<TCIMValue> elements;
    for (const char* text : texts) elements.push_back(text ? TCIMValue(text) : TCIMValue::Null(kCIMString));
    return elements;
  };
  // The first array is made as it is. Only from the second equal one on does the pool share, so
  // only second and third are compared by address.
  const TCIMValue first = make(kCIMStringArray, strings({"7979", "7980"}));
  const TCIMValue second = make(kCIMStringArray, strings({"7979", "7980"}));
  const TCIMValue third = make(kCIMStringArray, strings({"7979", "7980"}));
  EXPECT_EQ(&second.GetArray(), &third.GetArray());
  for (const TCIMValue* v : {&first, &second, &third}) {
    EXPECT_EQ(v->GetType(), kCIMStringArray);
    EXPECT_EQ(v->ToString(10), "7979,7980");
    EXPECT_EQ(v->GetArraySize(), 2u);
  }
  // Equality holds both ways between the unshared first and the shared second, with a plainly
  // built array, and after a same-type ConvertTo.
  EXPECT_TRUE(first == second);
  EXPECT_TRUE(second == first);
  EXPECT_TRUE(TCIMValue(kCIMStringArray, strings({"7979", "7980"})) == third);
  EXPECT_TRUE(third.ConvertTo(kCIMStringArray) == first);
  EXPECT_FALSE(third == TCIMValue::Null(kCIMStringArray));
  // These differ from third by length, by an element, by a null, by an empty text, or by an extra
  // element.
  const std::vector<TCIMValue> others[] = {
      strings({"7979"}), strings({"7979", "7981"}), strings({"7979", nullptr}), strings({"7979", ""}),
      strings({"7979", "7980", "7980"}),
  };
  // The second round repeats every array, so the pool may now share them. They must still not
  // equal third, and each must equal an array built plainly from the same elements.
  for (int round = 0; round < 2; ++round) {
    for (const auto& elements : others) {
      const TCIMValue other = make(kCIMStringArray, elements);
      EXPECT_NE(&other.GetArray(), &third.GetArray());
      EXPECT_FALSE(other == third) << other.ToString(10);
      EXPECT_TRUE(other == TCIMValue(kCIMStringArray, elements)) << other.ToString(10);
    }
  }
  // After pooling, a null element and an empty text stay distinct.
  EXPECT_TRUE(make(kCIMStringArray, strings({"7979", nullptr})).GetArray()[1].IsNull());
  EXPECT_EQ(make(kCIMStringArray, strings({"7979", ""})).GetArray()[1].GetString(), "");
  std::vector<TCIMValue> dates{TCIMValue::FromText(kCIMDateTime, "20261216110000.000000+000")};
  // A datetime array made by the pool keeps its array type.
  const TCIMValue date = make(kCIMDateTimeArray, dates);
  EXPECT_EQ(date.GetType(), kCIMDateTimeArray);
  dates = {TCIMValue::FromText(kCIMDateTime, "20261216110000.000000+000")};
  EXPECT_FALSE(make(kCIMDateTimeArray, dates) == third);
  // Past the texts the pool keeps, an array is made as it is, every time.
  const std::string longText(TCIMArrayPool::kMaxTextBytes + 1, 'x');
  const TCIMValue longFirst = make(kCIMStringArray, {TCIMValue(longText)});
  const TCIMValue longSecond = make(kCIMStringArray, {TCIMValue(longText)});
  const TCIMValue longThird = make(kCIMStringArray, {TCIMValue(longText)});
  EXPECT_NE(&longSecond.GetArray(), &longThird.GetArray());
  EXPECT_TRUE(longFirst == longThird);
  EXPECT_EQ(longThird.GetArray()[0].GetString(), longText);
}

}  // namespace
}  // namespace NORXZPK20
