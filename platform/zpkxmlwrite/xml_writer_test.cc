/*
 * Tests TXMLWriter by round trip. A namespace is written and parsed back with TCIMXMLParser into a
 * new in-memory namespace, then compared with TCIMCompare::Equal. Most tests also write it again
 * to check that the document is the same byte for byte. RichNamespace builds one fixed namespace
 * with qualifier flavors, inheritance, references and values at their limits, while
 * TNamespaceGenerator builds random ones from a seeded mt19937, so each seed gives the same
 * namespace on every run. The other tests pin the exact text of reals, the replacement of bytes
 * XML cannot carry, instances of a redefined class, and the errors for reference arrays and broken
 * streams.
 */
#include "platform/zpkxmlwrite/xml_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "platform/zpkcore/cim_test_util.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace NORXZPK20 {
namespace {

// One boolean true, shared as the value of Key and Association qualifiers.
const TCIMValue kTrue = TCIMValue::Boolean(true);

// A namespace that uses every part of the model the writer must carry.
std::shared_ptr<ICIMNamespace> RichNamespace() {
  auto ns = NewInMem();
  auto key = ns->AllocateQualifierDecl("Key", kCIMBoolean);
  key->SetDefaultValue(TCIMValue::Boolean(false));
  // Two scope bits give a SCOPE element with two true attributes.
  key->SetScopes(kCIMScopeProperty | kCIMScopeReference);
  key->SetFlavor({false, true, false, false});
  auto values = ns->AllocateQualifierDecl("Values", kCIMStringArray);
  // A non-negative array size makes QualifierDecl write ARRAYSIZE.
  values->SetArraySize(3);
  values->SetFlavor({true, true, false, true});

  // The subclass is defined first: the document must still declare the superclass before it.
  auto nic = ns->AllocateClass("TST_NetworkCard", "TST_Card");
  auto card = ns->AllocateClass("TST_Card", "");
  // Every character the writer turns into an entity appears in this description.
  card->AddQualifier("Description", TCIMValue("Cards & <ports> \"quoted\" 'single'"));
  // Both classes get the same properties, so the subclass declares each inherited one again.
  for (const auto& cls : {card, nic}) {
    cls->AddPropertyDecl("Id", kCIMString)->AddQualifier("Key", kTrue, {false, true, false, false});
    auto level = cls->AddPropertyDecl("Level", kCIMUint16);
    const std::string names[] = {"Alpha", "Beta", "Gamma"};
    level->AddQualifier("Values", TCIMValue(kCIMStringArray, 3, names));
    level->SetDefaultValue(TCIMValue(std::uint64_t{1}));
    level->SetClassOrigin("TST_Card");
    auto note = cls->AddPropertyDecl("Note", kCIMString);
    note->SetDefaultValue(TCIMValue("none"));
    for (int type : {kCIMBoolean, kCIMUint8, kCIMSint8, kCIMUint32, kCIMSint32, kCIMUint64, kCIMSint64,
                     kCIMReal32, kCIMReal64, kCIMChar16, kCIMDateTime, kCIMUint32Array, kCIMStringArray,
                     kCIMReal64Array}) {
      // Array types get an s suffix, which gives the names set further down, such as P_strings.
      cls->AddPropertyDecl("P_" + TCIMTypes::Name(type) + (TCIMTypes::IsArray(type) ? "s" : ""), type);
    }
  }
  // Propagation is set only in the subclass, so PROPAGATED appears on its Level property and on
  // that property's Values qualifier.
  nic->GetPropertyDecl("Level")->SetPropagated(true);
  nic->GetPropertyDecl("Level")->GetQualifier("Values")->SetPropagated(true);
  // Only the subclass has Ports, and its class declaration carries an ARRAYSIZE of 4.
  nic->AddPropertyDecl("Ports", kCIMUint8Array)->SetArraySize(4);

  auto link = ns->AllocateClass("TST_Link", "");
  link->AddQualifier("Association", kTrue);
  // Two reference keys make each link's own path carry references as keys; To also writes
  // REFERENCECLASS.
  link->AddPropertyDecl("From", kCIMReference)->AddQualifier("Key", kTrue);
  link->AddPropertyDecl("To", kCIMReference)->AddQualifier("Key", kTrue);
  link->GetPropertyDecl("To")->SetReferenceClass("TST_Card");
  auto note = ns->AllocateClass("TST_Note", "");  // no keys
  note->AddPropertyDecl("Text", kCIMString);
  note->AddPropertyDecl("About", kCIMReference);

  // Integers sit at both ends of their ranges, and the reals need exact digits to survive. The
  // int64 minimum is spelled -9223372036854775807 - 1 because the literal 9223372036854775808 does
  // not fit in int64 before it is negated.
  auto c1 = AddInstance(*ns, "TST_Card", {
      {"Id", TCIMValue("c1 & <c2> \"q\" 'a'")},
      {"Level", TCIMValue(std::uint64_t{2})},
      {"Note", TCIMValue::Null(kCIMString)},  // an explicit null over a default
      {"P_boolean", TCIMValue::Boolean(false)},
      {"P_uint8", TCIMValue(std::uint64_t{255})},
      {"P_sint8", TCIMValue::Signed(kCIMSint8, -128)},
      {"P_uint32", TCIMValue(std::uint64_t{4294967295u})},
      {"P_sint32", TCIMValue::Signed(kCIMSint32, -7)},
      {"P_uint64", TCIMValue(std::uint64_t{18446744073709551615u})},
      {"P_sint64", TCIMValue::Signed(kCIMSint64, -9223372036854775807 - 1)},
      {"P_real32", TCIMValue::Real(kCIMReal32, 0.1)},
      {"P_real64", TCIMValue::Real(kCIMReal64, 1.0 / 3)},
      {"P_char16", TCIMValue::Char16("\xE2\x82\xAC")},
      {"P_datetime", TCIMValue::DateTime("20240131120000.000000+060")},
  });
  // A null element tests VALUE.NULL inside VALUE.ARRAY.
  c1->SetProperty("P_uint32s", TCIMValue(kCIMUint32Array, {TCIMValue(std::uint64_t{203}), TCIMValue::Null(kCIMUint32)}));
  // Leading and trailing spaces, an empty string, and CR, LF and tab in element content: CR is
  // written as &#13; while LF and tab stay literal.
  c1->SetProperty("P_strings", TCIMValue(kCIMStringArray, {TCIMValue(" lead and trail "), TCIMValue(""),
                                                           TCIMValue("line\r\nbreak\tand tab")}));
  // An empty array is a set value, unlike an unset one, and writes an empty VALUE.ARRAY.
  c1->SetProperty("P_real64s", TCIMValue(kCIMReal64Array, std::vector<TCIMValue>{}));
  // Properties not given stay unset and are left out of n1's element; the LF in Note is written as
  // it is.
  auto n1 = AddInstance(*ns, "TST_NetworkCard", {{"Id", TCIMValue("n1")}, {"Note", TCIMValue("multi\nline")}});
  n1->SetProperty("Ports", TCIMValue(kCIMUint8Array, {TCIMValue(std::uint64_t{1}), TCIMValue(std::uint64_t{2})}));

  // With a host, the reference takes the INSTANCEPATH form.
  TCIMReference toN1 = n1->GetReference();
  toN1.SetHost("server-1");
  // With no namespace and no host, the reference is written as a bare INSTANCENAME.
  TCIMReference bare("TST_Card");  // no namespace
  bare.AddKey("Id", TCIMValue("c1 & <c2> \"q\" 'a'"));
  auto l1 = AddInstance(*ns, "TST_Link", {{"From", TCIMValue::Reference(c1->GetReference())},
                                          {"To", TCIMValue::Reference(toN1)}});
  AddInstance(*ns, "TST_Link", {{"From", TCIMValue::Reference(bare)}, {"To", TCIMValue::Reference(c1->GetReference())}});
  // A reference whose keys are references, and typed keys.
  TCIMReference typed("TST_Other", "root/cimv2");
  // A namespace alone gives LOCALINSTANCEPATH, and the uint16, boolean and sint32 keys cover all
  // three VALUETYPE values.
  typed.AddKey("Number", TCIMValue::Unsigned(kCIMUint16, 7));
  typed.AddKey("Flag", TCIMValue::Boolean(true));
  typed.AddKey("Offset", TCIMValue::Signed(kCIMSint32, -3));
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a link")}, {"About", TCIMValue::Reference(l1->GetReference())}});
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a typed path")}, {"About", TCIMValue::Reference(typed)}});
  // This third note leaves About unset, so its element is left out.
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a typed path")}});
  return ns;
}

// Writes ns, parses the text into a fresh in-memory namespace and, when asked, hands back the
// document for messages and comparisons.
std::shared_ptr<ICIMNamespace> WrittenAndReadBack(const std::shared_ptr<ICIMNamespace>& ns,
                                                  std::string* document = nullptr) {
  std::ostringstream out;
  TXMLWriter(out).WriteNamespace(ns);
  auto back = NewInMem();
  TCIMXMLParser(back).Parse(out.str());
  if (document != nullptr) *document = out.str();
  return back;
}

TEST(XMLWriter, RoundTripGivesAnEqualNamespace) {
  auto ns = RichNamespace();
  std::string document;
  auto back = WrittenAndReadBack(ns, &document);
  std::string difference;
  EXPECT_TRUE(TCIMCompare::Equal(*ns, *back, &difference)) << difference << "\n" << document;
  // Writing what was read gives the same document again.
  std::string again;
  WrittenAndReadBack(back, &again);
  EXPECT_EQ(document, again);
}

// The standard's form of reals: names for infinities and NaN, otherwise a
// decimal point and the digits that read back to the same value.
TEST(XMLWriter, RealsInTheFormTheStandardGives) {
  struct Case {
    int type;
    double value;
    const char* text;
  } cases[] = {
      {kCIMReal32, FLT_MAX, "3.40282347e+38"},
      {kCIMReal32, -FLT_MAX, "-3.40282347e+38"},
      {kCIMReal32, 0.1, "1.00000001e-01"},
      {kCIMReal32, FLT_TRUE_MIN, "1.40129846e-45"},
      {kCIMReal32, 3e38, "3.00000001e+38"},
      {kCIMReal64, 1.0 / 3, "3.3333333333333331e-01"},
      {kCIMReal64, DBL_MAX, "1.7976931348623157e+308"},
      {kCIMReal64, -0.0, "-0.0000000000000000e+00"},
      {kCIMReal64, 5, "5.0000000000000000e+00"},
      {kCIMReal64, std::numeric_limits<double>::infinity(), "INF"},
      {kCIMReal32, -std::numeric_limits<double>::infinity(), "-INF"},
      {kCIMReal64, std::nan(""), "NaN"},
  };
  // Each case is checked twice: once for the exact VALUE text in the document, and once for
  // equality after reading back. -0.0 keeps its sign, and -INF is given as real32 to show that
  // infinities return before the float narrowing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto ns = NewInMem();
    ns->AllocateClass("TST_Real", "")->AddPropertyDecl("V", c.type);
    AddInstance(*ns, "TST_Real", {{"V", TCIMValue::Real(c.type, c.value)}});
    std::string document;
    auto back = WrittenAndReadBack(ns, &document);
    EXPECT_NE(document.find(std::string("<VALUE>") + c.text + "</VALUE>"), std::string::npos) << document;
    std::string difference;
    EXPECT_TRUE(TCIMCompare::Equal(*ns, *back, &difference)) << difference;
  }
}

// Generated namespaces with every CIM type, names in mixed case, reals and
// integers at their limits, embedded objects, class paths, unnamed keys and
// nulls (set and unset) read back equal, and write again to the same document.
class TNamespaceGenerator {
 public:
  // The seed fixes the whole random sequence, so a failing seed rebuilds the same namespace.
  explicit TNamespaceGenerator(unsigned seed) : random_(seed) {}

  std::shared_ptr<ICIMNamespace> Make() {
    auto ns = NewInMem();
    // The Key declaration and the Key qualifiers below use differing spellings.
    ns->AllocateQualifierDecl(Pick({"Key", "KEY", "key"}), kCIMBoolean);
    const int classes = 1 + Below(3);
    for (int c = 0; c < classes; ++c) {
      const std::string name = "Gen_Class" + std::to_string(c);
      // Only classes after the first may derive, and only from Gen_Class0, which is allocated
      // first.
      auto cls = ns->AllocateClass(name, c > 0 && Below(2) ? "Gen_Class0" : "");
      cls->AddPropertyDecl("InstanceID", kCIMString)->AddQualifier(Pick({"Key", "KEY"}), TCIMValue::Boolean(true));
      for (int type : kTypes) {
        cls->AddPropertyDecl("Value_" + TCIMTypes::Name(type) + (TCIMTypes::IsArray(type) ? "Array" : ""), type);
      }
      cls->AddPropertyDecl("Embedded", kCIMString)->SetEmbeddedObject(Pick({"object", "instance"}));
      cls->AddPropertyDecl("EmbeddedList", kCIMStringArray)->SetEmbeddedObject("instance");
      cls->AddPropertyDecl("Path", kCIMReference);
    }
    for (int c = 0; c < classes; ++c) {
      const std::string name = "Gen_Class" + std::to_string(c);
      const int instances = Below(4);
      for (int i = 0; i < instances; ++i) {
        // Looked up in another case than declared: the declared spelling stays.
        auto instance = ns->GetClass(MixedCase(name))->AllocateInstance();
        instance->SetProperty(MixedCase("InstanceID"), TCIMValue("id-" + std::to_string(i)));
        // Keys are skipped because InstanceID was set above. Each other property is left unset
        // with chance 1 in 5, set to a typed null 1 in 5, and given a value 3 in 5.
        for (const auto& decl : ns->GetClass(name)->GetPropertyDecls()) {
          if (decl->IsKey()) continue;
          const int choice = Below(5);
          if (choice == 0) continue;  // left unset
          instance->SetProperty(MixedCase(decl->GetName()),
                                choice == 1 ? TCIMValue::Null(decl->GetType()) : ValueOf(*decl));
        }
        // The instance goes to the namespace through ModifyInstance once all its properties are
        // set.
        ns->ModifyInstance(instance);
      }
    }
    return ns;
  }

 private:
  // Each type becomes one Value_ property per class; references come from Path and embedded
  // objects from the Embedded properties.
  static constexpr int kTypes[] = {kCIMBoolean, kCIMUint8,   kCIMSint8,        kCIMUint16,      kCIMSint16,
                                   kCIMUint32,  kCIMSint32,  kCIMUint64,       kCIMSint64,      kCIMReal32,
                                   kCIMReal64,  kCIMChar16,  kCIMString,       kCIMDateTime,    kCIMUint8Array,
                                   kCIMSint64Array, kCIMReal32Array, kCIMReal64Array, kCIMStringArray,
                                   kCIMBooleanArray, kCIMDateTimeArray, kCIMChar16Array};

  // The mt19937 output modulo n.
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    return *(items.begin() + Below(static_cast<int>(items.size())));
  }
  // Lists of string literals pick this non-template overload, which yields std::string.
  std::string Pick(std::initializer_list<const char*> items) { return Pick<const char*>(items); }

  // Flips the case of each character with chance one half, so lookups use a spelling other than
  // the declared one.
  std::string MixedCase(std::string name) {
    for (char& c : name) {
      if (Below(2)) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    }
    return name;
  }

  // Values sit at their type's limits or are special reals, and text values include characters
  // that need escaping.
  TCIMValue Scalar(int type) {
    const double inf = std::numeric_limits<double>::infinity();
    switch (type) {
      case kCIMBoolean: return TCIMValue::Boolean(Below(2) == 0);
      case kCIMUint8: return TCIMValue::Unsigned(type, Pick<std::uint64_t>({0, 1, 255}));
      case kCIMSint8: return TCIMValue::Signed(type, Pick<std::int64_t>({-128, -1, 127}));
      case kCIMUint16: return TCIMValue::Unsigned(type, Pick<std::uint64_t>({0, 65535}));
      case kCIMSint16: return TCIMValue::Signed(type, Pick<std::int64_t>({-32768, 32767}));
      case kCIMUint32: return TCIMValue::Unsigned(type, Pick<std::uint64_t>({0, 4294967295u}));
      case kCIMSint32: return TCIMValue::Signed(type, Pick<std::int64_t>({-2147483648LL, 2147483647}));
      case kCIMUint64: return TCIMValue::Unsigned(type, Pick<std::uint64_t>({0, 18446744073709551615u}));
      case kCIMSint64:
        return TCIMValue::Signed(type, Pick<std::int64_t>({std::numeric_limits<std::int64_t>::min(),
                                                           std::numeric_limits<std::int64_t>::max()}));
      case kCIMReal32:
        return TCIMValue::Real(type, Pick<double>({FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 0.1, -0.0, inf, -inf,
                                                   std::nan("")}));
      case kCIMReal64:
        return TCIMValue::Real(type, Pick<double>({DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1.0 / 3, -0.0, inf,
                                                   -inf, std::nan("")}));
      case kCIMChar16: return TCIMValue::Char16(Pick({"a", "<", "&", "\xC3\xA9", "\xEF\xBF\xBD", "\xE2\x82\xAC"}));
      case kCIMString: return TCIMValue(Pick({"", "plain", " lead and trail ", "<&>\"'", "line\r\nbreak\ttab"}));
      case kCIMDateTime:
        return TCIMValue::DateTime(Pick({"20241231235960.999999-720", "00000001020304.000000:000",
                                         "2024**********.******+000", "99991231000000.000000+000"}));
      default: break;
    }
    return TCIMValue::Null(type);
  }

  // References get a random Path. A scalar embedded-object string gets fixed instance markup,
  // whose &amp; is escaped once more when written. Arrays, EmbeddedList included, get 0 to 3
  // elements, each of them null with chance 1 in 4.
  TCIMValue ValueOf(const ICIMPropertyDecl& decl) {
    const int type = decl.GetType();
    if (type == kCIMReference) return TCIMValue::Reference(Path());
    if (!decl.GetEmbeddedObject().empty() && !TCIMTypes::IsArray(type)) {
      return TCIMValue("<INSTANCE CLASSNAME=\"Gen_Inner\"><PROPERTY NAME=\"A\" TYPE=\"string\"><VALUE>x &amp; y"
                       "</VALUE></PROPERTY></INSTANCE>");
    }
    if (!TCIMTypes::IsArray(type)) return Scalar(type);
    std::vector<TCIMValue> elements;
    const int count = Below(4);
    for (int i = 0; i < count; ++i) {
      elements.push_back(Below(4) == 0 ? TCIMValue::Null(TCIMTypes::ElementType(type))
                                       : Scalar(TCIMTypes::ElementType(type)));
    }
    return TCIMValue(type, std::move(elements));
  }

  // Four path shapes: an instance path with optional namespace and host and mixed-case names, a
  // class path, an unnamed key on an undeclared class, and a path whose key is itself a reference,
  // next to a signed key.
  TCIMReference Path() {
    switch (Below(4)) {
      case 0: {
        TCIMReference ref(MixedCase("Gen_Class0"), Pick({"", "root/cimv2"}), Pick({"", "host-1"}));
        ref.AddKey(MixedCase("InstanceID"), TCIMValue("id-0"));
        return ref;
      }
      case 1: {
        TCIMReference ref("Gen_Class1", Pick({"", "root/cimv2"}), Pick({"", "host-1"}));
        ref.SetClassPath(true);
        return ref;
      }
      case 2: {
        TCIMReference ref("Gen_Unknown");  // a class the namespace does not declare: the key stays unnamed
        ref.AddKey("", TCIMValue::Unsigned(kCIMUint32, 7));
        return ref;
      }
      default: {
        TCIMReference inner("Gen_Class0");
        inner.AddKey("InstanceID", TCIMValue("<id>"));
        TCIMReference ref("Gen_Other", "root/cimv2");
        ref.AddKey("Target", TCIMValue::Reference(inner));
        ref.AddKey("Number", TCIMValue::Signed(kCIMSint16, -5));
        return ref;
      }
    }
  }

  std::mt19937 random_;
};

TEST(XMLWriter, GeneratedNamespacesReadBackEqual) {
  // Sixty fixed seeds; ASSERT stops at the first seed whose namespace or second document differs.
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto ns = TNamespaceGenerator(seed).Make();
    std::string document, again;
    auto back = WrittenAndReadBack(ns, &document);
    std::string difference;
    ASSERT_TRUE(TCIMCompare::Equal(*ns, *back, &difference)) << difference << "\n" << document;
    WrittenAndReadBack(back, &again);
    ASSERT_EQ(document, again);
  }
}

TEST(XMLWriter, TextXMLCannotCarryBecomesReplacementCharacters) {
  auto ns = NewInMem();
  ns->AllocateClass("TST_Text", "")->AddPropertyDecl("Value", kCIMString);
  // The literal is split into pieces so that b, c and d, which are hex digits, are not taken into
  // the preceding \x escape; 11 is the total byte count, 2 + 2 + 4 + 3.
  AddInstance(*ns, "TST_Text", {{"Value", TCIMValue(std::string("a\x01" "b\xFF" "c\xED\xA0\x80" "d\xC3\xA9", 11))}});
  auto back = WrittenAndReadBack(ns);
  // Traced through AppendEscaped: the control byte after a and the byte after b are replaced once
  // each. The three bytes after c are refused as a sequence and then one by one, which gives three
  // replacements. The two bytes after d form an accepted sequence and stay.
  EXPECT_EQ(PropertyTexts(*back->GetClass("TST_Text"), "Value"),
            (std::vector<std::string>{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\xC3\xA9"}));
}

TEST(XMLWriter, InstancesOfARedefinedClassFollowTheNewDeclaration) {
  auto ns = NewInMem();
  auto old = ns->AllocateClass("TST_Drive", "");
  old->AddPropertyDecl("Name", kCIMString);
  old->AddPropertyDecl("Size", kCIMString);
  old->AddPropertyDecl("Gone", kCIMString);
  AddInstance(*ns, "TST_Drive", {{"Name", TCIMValue("d1")}, {"Size", TCIMValue("big")}, {"Gone", TCIMValue("x")}});
  // The instance keeps the old declaration, so the writer's Instance takes its by-name path.
  auto redefined = ns->AllocateClass("TST_Drive", "");  // as a second schema file would
  redefined->AddPropertyDecl("Size", kCIMUint64);
  redefined->AddPropertyDecl("Name", kCIMString);
  auto back = WrittenAndReadBack(ns);  // strict reading: every written property is declared
  EXPECT_EQ(PropertyTexts(*back->GetClass("TST_Drive"), "Name"), (std::vector<std::string>{"d1"}));
  // Name matches in both declarations. Size cannot convert "big" to uint64, so it is dropped and
  // reads back null. Gone is not in the new declaration and is never written.
  EXPECT_EQ(PropertyTexts(*back->GetClass("TST_Drive"), "Size"), (std::vector<std::string>{"<null>"}));
}

TEST(XMLWriter, RefusesWhatCIMXMLCannotHoldAndFailingStreams) {
  auto ns = NewInMem();
  ns->AllocateClass("TST_Refs", "")->AddPropertyDecl("Many", kCIMReferenceArray);
  std::ostringstream out;
  // The reference array property throws kNotSupported through TypeName while the class is being
  // written.
  EXPECT_EQ(StatusOf([&] { TXMLWriter(out).WriteNamespace(ns); }), TZPKStatusCode::kNotSupported);

  std::ostringstream broken;
  // With badbit set, the first write fails; for this small namespace that is the final Flush,
  // which throws kFileError.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(StatusOf([&] { TXMLWriter(broken).WriteNamespace(RichNamespace()); }), TZPKStatusCode::kFileError);
}

}  // namespace
}  // namespace NORXZPK20
