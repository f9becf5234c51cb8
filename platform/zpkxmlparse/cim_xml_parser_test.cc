/*
 * Tests for the CIM-XML reader and for TNamespacePopulator, which reads files through it. Most
 * tests build a document in memory from the helpers below: Doc wraps a declaration group's body,
 * Instance and Prop build instances, and M and MRef build one-value instances of the class M. Each
 * such document is parsed into a fresh namespace from NewInMem, and the test then checks what the
 * namespace holds or which TZPKException status came out. The table-driven tests give each case
 * its own namespace and trace it by name. The populator tests write plain and gzip files to a
 * temporary directory, including gzip files whose content is larger than the parser's limits, and
 * inject read faults through the OS environment.
 */
#include "platform/testing/temp_dir.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/zpkcore/cim_test_util.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkxmlparse/cim_xml_elements.h"
#include "platform/zpkxmlparse/namespace_populator.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  // Fixtures live under the source tree named by QLPKI_SOURCE_DIR; without that variable the path
  // is relative to the working directory.
  const char* dir = std::getenv("QLPKI_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/testdata/" + name;
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps every byte as it is on disk, so carriage returns and gzip data come back
  // unchanged.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document around one declaration group's body.
std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n<DECLARATION>\n"
         "<DECLGROUP>\n" + body + "\n</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
}

// Disk has one key, the string Id, and a plain uint32 Size. It is written on a single line so that
// it never shifts the line numbers of what follows it.
const std::string kDiskClass =
    "<VALUE.OBJECT><CLASS NAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\"><QUALIFIER NAME=\"Key\" "
    "TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY><PROPERTY NAME=\"Size\" "
    "TYPE=\"uint32\"/></CLASS></VALUE.OBJECT>";

std::string Text(ICIMInstance& i, const std::string& property) {
  return i.GetProperty(property)->GetValue().ToString(10);
}

// Tags are matched exactly: every element by its own name, nothing by a
// name that differs in case, length or a letter.
TEST(CIMXMLElements, EveryElementIsFoundByItsNameAndNoOtherName) {
  // Walks every enumerator before kUnknown by casting from int, so each element's name is checked
  // both ways.
  for (int i = 0; i < static_cast<int>(TCIMXMLElement::kUnknown); ++i) {
    const auto element = static_cast<TCIMXMLElement>(i);
    const std::string name = TCIMXMLElements::Name(element);
    EXPECT_EQ(TCIMXMLElements::FromName(name), element) << name;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string changed = name;
    // Swaps the middle letter for 'X', or for 'Y' when it already is 'X', so the result always
    // differs in exactly one letter. For example, a three-letter name "CIM" becomes "CXM".
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'X' ? 'Y' : 'X';
    // Five near misses: all lower case, one letter changed, one letter added, one letter dropped,
    // and a leading space. Each must map to kUnknown.
    for (const std::string& other : {lower, changed, name + "S", name.substr(0, name.size() - 1), " " + name}) {
      EXPECT_EQ(TCIMXMLElements::FromName(other), TCIMXMLElement::kUnknown) << other;
    }
  }
  // The empty name is also unknown, rather than matching any element.
  EXPECT_EQ(TCIMXMLElements::FromName(""), TCIMXMLElement::kUnknown);
}

TEST(CIMXMLParser, ReadsSchemaInstancesAndReferences) {
  auto ns = NewInMem();
  // adapter_schema.xml holds qualifier declarations, classes with qualifiers, instances and
  // associations. The assertions below are what that fixture must yield.
  TCIMXMLParser(ns).Parse(ReadAll(Fixture("adapter_schema.xml")));

  auto key = ns->GetQualifierDecl("Key");
  EXPECT_EQ(key->GetType(), kCIMBoolean);
  EXPECT_FALSE(key->GetFlavor().overridable);
  // The scopes come back as a bit mask, so a qualifier declared for properties and references
  // compares equal to the OR of both scope flags.
  EXPECT_EQ(key->GetScopes(), unsigned{kCIMScopeProperty | kCIMScopeReference});
  EXPECT_EQ(ns->GetQualifierDecl("Values")->GetType(), kCIMStringArray);

  auto card = ns->GetClass("TST_Card");
  // The expected text holds '&' and '<', which shows that the escaped markup in the fixture is
  // decoded into plain characters.
  EXPECT_EQ(card->GetQualifier("Description")->GetValue().GetString(), "A card & its <ports>");
  EXPECT_EQ(card->GetKeyNames(), (std::vector<std::string>{"Id"}));  // typed through the declaration
  auto kind = card->GetPropertyDecl("Kind");
  EXPECT_EQ(kind->GetQualifier("ValueMap")->GetValue().ToString(10), "1,2,3");
  EXPECT_EQ(kind->GetDefaultValue().GetUint16(), 1);
  EXPECT_EQ(card->GetPropertyDecls().size(), 4u);  // METHOD is not kept
  EXPECT_TRUE(ns->GetClass("TST_CardPort")->IsAssociation());

  // The card instance is looked up by its key path. This only succeeds if the key was taken from
  // the INSTANCENAME that precedes the instance.
  TCIMReference cardPath("TST_Card");
  cardPath.AddKey("Id", TCIMValue("card-1"));
  auto c1 = ns->GetInstance(cardPath);  // its key came from the INSTANCENAME in front of it
  EXPECT_EQ(c1->GetProperty("Kind")->GetValue().GetUint16(), 2);
  const TCIMValue& drivers = c1->GetProperty("Drivers")->GetValue();
  ASSERT_EQ(drivers.GetArraySize(), 3u);
  // A null array element stays a null entry in its slot instead of being dropped, so the array
  // keeps its length of 3.
  EXPECT_TRUE(drivers.GetArray()[1].IsNull());
  EXPECT_EQ(drivers.GetArray()[2].GetString(), "<raw & \"quoted\">");
  EXPECT_EQ(Text(*c1, "Notes"), "first line\nsecond line");

  auto port1 = ns->GetClass("TST_Port");
  // The second port has no Speed value, so it shows as "<null>". The first shows that a
  // uint64-sized value survives.
  EXPECT_EQ(PropertyTexts(*port1, "Speed"), (std::vector<std::string>{"10000000000", "<null>"}));
  std::vector<TCIMReference> cards;
  // A deep enumeration also finds instances of subclasses of TST_CardPort.
  ns->EnumerateInstances("TST_CardPort", [&](const auto& a) {
    cards.push_back(a->GetProperty("Card")->GetValue().GetReference());
    return true;
  }, kCIMEnumDeep);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].GetPath(), "root/cimv2:TST_Card.Id=\"card-1\"");
  // The two references differ only in their host part, and each keeps it as read.
  EXPECT_EQ(cards[1].GetPath(), "//server1/root/cimv2:TST_Card.Id=\"card-1\"");
  std::vector<std::string> ports;
  // The comma expression pushes the port Id and returns true, so enumeration of the associators
  // continues to the end.
  c1->Associators([&](const auto& p) { return ports.push_back(Text(*p, "Id")), true; }, "TST_CardPort",
                  "TST_Port", "", "");
  EXPECT_EQ(ports, (std::vector<std::string>{"port-1", "port-2"}));
}

TEST(CIMXMLParser, ReadsCrLfAndIso88591) {
  std::string doc = Doc(kDiskClass +
                        "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\">"
                        "<VALUE>caf\xE9\nline</VALUE></PROPERTY></INSTANCE></VALUE.OBJECT>");
  // Swaps the 21-character default declaration for one that names ISO-8859-1, so the byte 0xE9 in
  // the value is read in that encoding.
  doc.replace(doc.find("<?xml version=\"1.0\"?>"), 21, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  std::string crlf;
  // Puts a carriage return before every newline, so the whole document, the value included, uses
  // CRLF line ends.
  for (char c : doc) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto ns = NewInMem();
  TCIMXMLParser(ns).Parse(crlf);
  // The single ISO-8859-1 byte comes back as two UTF-8 bytes. The CRLF inside the value reads as a
  // lone newline, following XML's line-end rule.
  EXPECT_EQ(PropertyTexts(*ns->GetClass("Disk"), "Id"), (std::vector<std::string>{"caf\xC3\xA9\nline"}));
}

TEST(CIMXMLParser, RefusesBadDocumentsNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    TZPKStatusCode status;
    const char* line;
  };
  const std::string disk = kDiskClass + "\n";
  const Case cases[] = {
      {"not well-formed", Doc("<VALUE.OBJECT><CLASS NAME=\"A\"></VALUE.OBJECT>"), TZPKStatusCode::kParseError, "line 5"},
      {"empty", "", TZPKStatusCode::kParseError, "line 1"},
      {"wrong root", "<?xml version=\"1.0\"?>\n<INSTANCE CLASSNAME=\"A\"/>", TZPKStatusCode::kParseError, "line 2"},
      {"unknown element", Doc("<VALUE.OBJECT><TABLE/></VALUE.OBJECT>"), TZPKStatusCode::kParseError, "line 5"},
      {"misplaced element", Doc("<PROPERTY NAME=\"x\" TYPE=\"string\"/>"), TZPKStatusCode::kParseError, "line 5"},
      {"unknown type", Doc("<VALUE.OBJECT><CLASS NAME=\"A\"><PROPERTY NAME=\"x\" TYPE=\"uint128\"/></CLASS></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"value out of range", Doc(disk + "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Size\" TYPE=\"uint32\">"
                                        "<VALUE>-4</VALUE></PROPERTY></INSTANCE></VALUE.OBJECT>"),
       TZPKStatusCode::kTypeMismatch, "line 6"},
      {"array for a scalar", Doc(disk + "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY.ARRAY NAME=\"Size\" TYPE=\"uint32\"/>"
                                        "</INSTANCE></VALUE.OBJECT>"),
       TZPKStatusCode::kTypeMismatch, "line 6"},
      {"class name that is no identifier", Doc("<VALUE.OBJECT><CLASS NAME=\"../../x\"/></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"superclass name that is no identifier", Doc("<VALUE.OBJECT><CLASS NAME=\"A\" SUPERCLASS=\"a b\"/></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"instance class name that is no identifier", Doc("<VALUE.OBJECT><INSTANCE CLASSNAME=\"x/y\"/></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"property name that is no identifier", Doc("<VALUE.OBJECT><CLASS NAME=\"A\"><PROPERTY NAME=\"1x\" TYPE=\"string\"/></CLASS></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"instance property name that is no identifier",
       Doc(disk + "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Si/ze\" TYPE=\"uint32\"/>"
                  "</INSTANCE></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 6"},
      {"reference without a path",
       Doc("<VALUE.OBJECT><CLASS NAME=\"A\"><PROPERTY.REFERENCE NAME=\"r\" REFERENCECLASS=\"A\"/></CLASS></VALUE.OBJECT>"
           "<VALUE.OBJECT><INSTANCE CLASSNAME=\"A\"><PROPERTY.REFERENCE NAME=\"r\"><VALUE.REFERENCE>A</VALUE.REFERENCE>"
           "</PROPERTY.REFERENCE></INSTANCE></VALUE.OBJECT>"),
       TZPKStatusCode::kParseError, "line 5"},
      {"undeclared class", Doc("<VALUE.OBJECT><INSTANCE CLASSNAME=\"Tape\"/></VALUE.OBJECT>"), TZPKStatusCode::kNotFound, "line 5"},
      {"undeclared property", Doc(disk + "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Vendor\" TYPE=\"string\"/>"
                                         "</INSTANCE></VALUE.OBJECT>"),
       TZPKStatusCode::kNotFound, "line 6"},
  };
  // Every case must throw. A case that parses without an exception is recorded as a failure
  // instead of being skipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      TCIMXMLParser(NewInMem()).Parse(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const TZPKException& e) {
      EXPECT_EQ(e.GetStatus(), c.status) << e.what();
      // rfind with position 0 tests that the detail starts with the expected "line N" text, not
      // merely that it contains it.
      EXPECT_EQ(e.GetDetail().rfind(c.line, 0), 0u) << e.what();
    }
  }
}

// Classes for the table below: every kind of value the standard bounds, a
// reference, a class keyed by a reference and one with two keys.
const std::string kValueClasses =
    kDiskClass +
    "<VALUE.OBJECT><CLASS NAME=\"M\"><PROPERTY NAME=\"R\" TYPE=\"real32\"/><PROPERTY NAME=\"D\" TYPE=\"real64\"/>"
    "<PROPERTY NAME=\"C\" TYPE=\"char16\"/><PROPERTY NAME=\"T\" TYPE=\"datetime\"/>"
    "<PROPERTY NAME=\"Text\" TYPE=\"string\"/><PROPERTY NAME=\"N\" TYPE=\"uint32\"/>"
    "<PROPERTY.REFERENCE NAME=\"Ref\"/></CLASS></VALUE.OBJECT>"
    "<VALUE.OBJECT><CLASS NAME=\"Link\"><PROPERTY.REFERENCE NAME=\"Target\"><QUALIFIER NAME=\"Key\" "
    "TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY.REFERENCE></CLASS></VALUE.OBJECT>"
    "<VALUE.OBJECT><CLASS NAME=\"Pair\"><PROPERTY NAME=\"A\" TYPE=\"string\"><QUALIFIER NAME=\"Key\" "
    "TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY><PROPERTY NAME=\"B\" TYPE=\"string\"><QUALIFIER "
    "NAME=\"Key\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY></CLASS></VALUE.OBJECT>";

// Wraps properties in an instance of `className` inside its own VALUE.OBJECT, so several instances
// can be concatenated into one body.
std::string Instance(const std::string& className, const std::string& properties) {
  return "<VALUE.OBJECT><INSTANCE CLASSNAME=\"" + className + "\">" + properties + "</INSTANCE></VALUE.OBJECT>";
}

std::string Prop(const std::string& name, const std::string& type, const std::string& value) {
  return "<PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\"><VALUE>" + value + "</VALUE></PROPERTY>";
}

// An instance of M holding one value.
std::string M(const std::string& name, const std::string& type, const std::string& value) {
  return Doc(kValueClasses + Instance("M", Prop(name, type, value)));
}

// An instance of M whose Ref holds `path` (the content of VALUE.REFERENCE).
std::string MRef(const std::string& path) {
  // The path is placed raw inside VALUE.REFERENCE, so any of the path forms CIM-XML allows can be
  // tried as the value of M's Ref.
  return Doc(kValueClasses + Instance("M", "<PROPERTY.REFERENCE NAME=\"Ref\"><VALUE.REFERENCE>" + path +
                                               "</VALUE.REFERENCE></PROPERTY.REFERENCE>"));
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  // Joins with "|" and puts no separator before the first text. An empty list gives "", and
  // {"a","b"} gives "a|b".
  for (const std::string& t : texts) joined += (joined.empty() ? "" : "|") + t;
  return joined;
}

// The first instance of M, as its property `name` shows it.
std::string MValue(ICIMNamespace& ns, const std::string& name) {
  std::shared_ptr<ICIMInstance> m;
  // The comma expression stores the instance and then returns false, which stops the enumeration
  // after the first instance of M.
  ns.EnumerateInstances("M", [&](const auto& i) { return m = i, false; }, kCIMEnumShallow);
  if (!m) return "no instance";
  const TCIMValue& v = m->GetProperty(name)->GetValue();
  // Tells a null that the document gave ("<set null>") apart from a property the instance never
  // mentioned ("<unset>"), using IsPropertySet.
  if (v.IsNull()) return m->IsPropertySet(name) ? "<set null>" : "<unset>";
  // References print their path. Class paths get a "class " prefix so they can't be mistaken for
  // keyless instance paths, which print the bare class name.
  if (v.GetType() == kCIMReference) return (v.GetReference().IsClassPath() ? "class " : "") + v.GetReference().GetPath();
  return v.ToString(10);
}

// What the reader makes of the forms CIM-XML allows and of the values its
// types bound: the input, then the namespace content or the status.
TEST(CIMXMLParser, StandardFormsAndValueBounds) {
  using Probe = std::function<std::string(ICIMNamespace&)>;
  // Each probe turns the parsed namespace into one string, so that every row of the table is
  // checked with a single comparison.
  auto value = [](const char* name) -> Probe { return [=](ICIMNamespace& ns) { return MValue(ns, name); }; };
  auto texts = [](const char* cls, const char* property) -> Probe {
    return [=](ICIMNamespace& ns) { return Joined(PropertyTexts(*ns.GetClass(cls), property)); };
  };
  const Probe classes = [](ICIMNamespace& ns) {
    std::vector<std::string> names;
    // Returning true continues the enumeration, so every class name is collected in the order the
    // namespace gives them.
    ns.EnumerateClasses([&](const auto& c) { return names.push_back(c->GetName()), true; });
    return Joined(names);
  };
  const auto ok = TZPKStatusCode::kSuccess, badValue = TZPKStatusCode::kTypeMismatch,
             badForm = TZPKStatusCode::kParseError;
  struct Case {
    const char* what;
    std::string doc;
    bool ql402;
    TZPKStatusCode status;
    Probe probe;
    std::string expected;
  };
  // Declares Tape's key with the qualifier spelled "KEY", to show that qualifier names are matched
  // without regard to case.
  const std::string keyInCapitals =
      "<VALUE.OBJECT><CLASS NAME=\"Tape\"><PROPERTY NAME=\"Id\" TYPE=\"string\"><QUALIFIER NAME=\"KEY\" "
      "TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER></PROPERTY><PROPERTY NAME=\"Size\" TYPE=\"uint32\"/>"
      "</CLASS></VALUE.OBJECT>";
  // Rows that expect a failure have an empty probe, since there is no content to inspect. Rows
  // flagged ql402 run with QL402 mode on.
  const Case cases[] = {
      // Names in any case.
      {"a KEY qualifier makes a key: same keys replace", Doc(keyInCapitals +
           Instance("Tape", Prop("Id", "string", "t1") + Prop("Size", "uint32", "1")) +
           Instance("TAPE", Prop("ID", "string", "t1") + Prop("size", "uint32", "2"))),
       false, ok, texts("Tape", "Size"), "2"},
      {"properties and classes of an instance in another case",
       Doc(kDiskClass + Instance("disk", Prop("ID", "string", "d1") + Prop("sIZE", "uint32", "7"))), false, ok,
       texts("Disk", "Size"), "7"},
      {"update classes in capitals are the one class (QL402)",
       Doc(Instance("Update", Prop("id", "string", "u1")) + Instance("UPDATE", Prop("ID", "string", "u2"))), true,
       ok, [](ICIMNamespace& ns) { return Joined(PropertyTexts(*ns.GetClass("update"), "Id")) + " in " +
                                          Joined({ns.GetClass("UPDATE")->GetName()}); },
       "u1|u2 in Update"},
      // real32 at its limits, and the forms of infinity and NaN.
      {"shortest form of the largest real32", M("R", "real32", "3.4028235e+38"), false, ok, value("R"), "3.4028235e+38"},
      {"largest real32 in long form", M("R", "real32", "3.4028234664E+38"), false, ok, value("R"), "3.4028235e+38"},
      {"largest negative real32", M("R", "real32", "-3.40282350E+38"), false, ok, value("R"), "-3.4028235e+38"},
      {"real32 that rounds to infinity", M("R", "real32", "3.4028236e+38"), false, badValue, {}, ""},
      {"INF", M("R", "real32", "INF"), false, ok, value("R"), "inf"},
      {"-INF", M("D", "real64", "-INF"), false, ok, value("D"), "-inf"},
      {"NaN", M("D", "real64", "NaN"), false, ok, value("D"), "nan"},
      // char16 and datetime bounds.
      {"char16 in 16 bits", M("C", "char16", "\xE2\x82\xAC"), false, ok, value("C"), "\xE2\x82\xAC"},
      {"char16 beyond 16 bits", M("C", "char16", "\xF0\x9F\x98\x80"), false, badValue, {}, ""},
      {"datetime in month 13", M("T", "datetime", "20241301000000.000000+000"), false, badValue, {}, ""},
      {"datetime at hour 24", M("T", "datetime", "20241201240000.000000+000"), false, badValue, {}, ""},
      {"interval ending :999", M("T", "datetime", "00000001020304.000000:999"), false, badValue, {}, ""},
      {"interval of 61 seconds", M("T", "datetime", "00000001020361.000000:000"), false, badValue, {}, ""},
      {"interval", M("T", "datetime", "00000001020304.000000:000"), false, ok, value("T"), "00000001020304.000000:000"},
      {"datetime with digits not significant", M("T", "datetime", "2024**********.******+060"), false, ok, value("T"),
       "2024**********.******+060"},
      // Instance names with a key that has no name.
      {"INSTANCENAME with a lone KEYVALUE",
       MRef("<INSTANCENAME CLASSNAME=\"Disk\"><KEYVALUE VALUETYPE=\"string\">d1</KEYVALUE></INSTANCENAME>"), false,
       ok, value("Ref"), "Disk.Id=\"d1\""},
      {"INSTANCENAME with a lone VALUE.REFERENCE",
       MRef("<INSTANCENAME CLASSNAME=\"Link\"><VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"Disk\"><KEYBINDING "
            "NAME=\"Id\"><KEYVALUE>d1</KEYVALUE></KEYBINDING></INSTANCENAME></VALUE.REFERENCE></INSTANCENAME>"),
       false, ok, value("Ref"), "Link.Target=\"Disk.Id=\\\"d1\\\"\""},
      {"lone key of a class the namespace does not know stays unnamed",
       MRef("<INSTANCENAME CLASSNAME=\"Gone\"><KEYVALUE VALUETYPE=\"numeric\">5</KEYVALUE></INSTANCENAME>"), false,
       ok, value("Ref"), "Gone=5"},
      {"lone key beside a key binding",
       MRef("<INSTANCENAME CLASSNAME=\"Disk\"><KEYVALUE>d1</KEYVALUE><KEYBINDING NAME=\"Id\"><KEYVALUE>d1"
            "</KEYVALUE></KEYBINDING></INSTANCENAME>"),
       false, badForm, {}, ""},
      {"lone key of a class with two keys",
       MRef("<INSTANCENAME CLASSNAME=\"Pair\"><KEYVALUE>a</KEYVALUE></INSTANCENAME>"), false, badForm, {}, ""},
      // Class paths stay class paths.
      {"LOCALCLASSPATH", MRef("<LOCALCLASSPATH><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE "
                              "NAME=\"cimv2\"/></LOCALNAMESPACEPATH><CLASSNAME NAME=\"Disk\"/></LOCALCLASSPATH>"),
       false, ok, value("Ref"), "class root/cimv2:Disk"},
      {"CLASSNAME", MRef("<CLASSNAME NAME=\"Disk\"/>"), false, ok, value("Ref"), "class Disk"},
      {"keyless INSTANCENAME is an instance path", MRef("<INSTANCENAME CLASSNAME=\"Disk\"/>"), false, ok,
       value("Ref"), "Disk"},
      // Embedded objects keep their marking; nulls that were given stay given.
      {"EmbeddedObject=\"instance\"",
       Doc(kValueClasses + Instance("M", "<PROPERTY NAME=\"Text\" TYPE=\"string\" EmbeddedObject=\"instance\">"
                                         "<VALUE>&lt;INSTANCE CLASSNAME=\"X\"/&gt;</VALUE></PROPERTY>")),
       false, ok, [](ICIMNamespace& ns) {
         // The EmbeddedObject marking is kept on the property declaration, and the value is kept
         // as the decoded markup text rather than parsed into an object.
         return ns.GetClass("M")->GetPropertyDecl("Text")->GetEmbeddedObject() + " " + MValue(ns, "Text");
       },
       "instance <INSTANCE CLASSNAME=\"X\"/>"},
      {"EmbeddedObject of another kind",
       Doc(kValueClasses + Instance("M", "<PROPERTY NAME=\"Text\" TYPE=\"string\" EmbeddedObject=\"table\"/>")),
       false, badForm, {}, ""},
      {"PROPERTY without VALUE is a null that was set",
       Doc(kValueClasses + Instance("M", "<PROPERTY NAME=\"N\" TYPE=\"uint32\"/>")), false, ok,
       [](ICIMNamespace& ns) { return MValue(ns, "N") + " " + MValue(ns, "R"); }, "<set null> <unset>"},
      // What update packs rely on.
      {"no CIMVERSION and an instance property without TYPE (QL402)",
       "<CIM><DECLARATION><DECLGROUP>" + Instance("Update", "<PROPERTY NAME=\"id\"><VALUE>u1</VALUE></PROPERTY>") +
           "</DECLGROUP></DECLARATION></CIM>",
       true, ok, [](ICIMNamespace& ns) {
         // In QL402 mode the class Update is created from the instance, and its property id, which
         // has no TYPE, is declared as string.
         return TCIMTypes::Name(ns.GetClass("Update")->GetPropertyDecl("id")->GetType());
       },
       "string"},
      {"classes only", Doc(kValueClasses), false, ok, classes, "Disk|M|Link|Pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ns = NewInMem();
    TCIMXMLParser parser(ns);
    // The mode is set on every case, both on and off, so a ql402 case cannot leak its setting into
    // the next case.
    parser.SetQL402Mode(c.ql402);
    EXPECT_EQ(StatusOf([&] { parser.Parse(c.doc); }), c.status);
    // The probe runs only for cases expected to succeed. Calling the empty probe of a failure case
    // would throw.
    if (c.status == ok) {
      EXPECT_EQ(c.probe(*ns), c.expected);
    }
  }
}

// References read one after another share their storage only when they
// are the same in every byte: each of these reads back as it was written.
TEST(CIMXMLParser, ReferencesInARowKeepTheirOwnSpellingAndTypes) {
  // Builds a one-key INSTANCENAME whose KEYBINDING holds `keyValue` as given, so the spelling of
  // the class, the key and the value type can each be varied.
  auto name = [](const std::string& cls, const std::string& key, const std::string& keyValue) {
    return "<INSTANCENAME CLASSNAME=\"" + cls + "\"><KEYBINDING NAME=\"" + key + "\">" + keyValue +
           "</KEYBINDING></INSTANCENAME>";
  };
  const std::string five = "<KEYVALUE>5</KEYVALUE>";
  // The third, fourth and fifth paths each differ from the first in one respect: the class-name
  // case, the key-name case or the value type. The sixth adds a namespace. The last repeats the
  // first, so it follows paths that differ from it.
  const std::vector<std::string> paths = {
      name("Disk", "Id", five),
      name("Disk", "Id", five),
      name("DISK", "Id", five),
      name("Disk", "ID", five),
      name("Disk", "Id", "<KEYVALUE VALUETYPE=\"numeric\">5</KEYVALUE>"),
      "<LOCALINSTANCEPATH><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/></LOCALNAMESPACEPATH>" +
          name("Disk", "Id", five) + "</LOCALINSTANCEPATH>",
      name("Disk", "Id", five),
  };
  std::string body = kValueClasses;
  for (const std::string& path : paths) {
    body += Instance("M", "<PROPERTY.REFERENCE NAME=\"Ref\"><VALUE.REFERENCE>" + path +
                              "</VALUE.REFERENCE></PROPERTY.REFERENCE>");
  }
  auto ns = NewInMem();
  TCIMXMLParser(ns).Parse(Doc(body));
  std::vector<std::string> read;
  ns->EnumerateInstances("M", [&](const auto& m) {
    const TCIMReference& ref = m->GetProperty("Ref")->GetValue().GetReference();
    // Marks a key whose value was not read as a string. Only the path with VALUETYPE="numeric"
    // should show " (number)".
    read.push_back(ref.GetPath() + (ref.GetKeys()[0].second.GetType() == kCIMString ? "" : " (number)"));
    return true;
  }, kCIMEnumShallow);
  // Each path reads back in its own spelling, including the case variants, and the repeated last
  // path still equals the first. So no path took the spelling or type of the path read before it.
  EXPECT_EQ(read, (std::vector<std::string>{"Disk.Id=\"5\"", "Disk.Id=\"5\"", "DISK.Id=\"5\"", "Disk.ID=\"5\"",
                                            "Disk.Id=5 (number)", "root:Disk.Id=\"5\"", "Disk.Id=\"5\""}));
}

TEST(CIMXMLParser, QL402ModeDeclaresWhatInstancesUse) {
  const std::string doc = Doc(kDiskClass +
      "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Update\"><PROPERTY NAME=\"id\" TYPE=\"string\"><VALUE>u1</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"type\" TYPE=\"uint16\"><VALUE>3</VALUE></PROPERTY></INSTANCE></VALUE.OBJECT>"
      "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Update\"><PROPERTY NAME=\"id\"><VALUE>u1</VALUE></PROPERTY>"
      "<PROPERTY.ARRAY NAME=\"os\" TYPE=\"uint32\"><VALUE.ARRAY><VALUE>203</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE></VALUE.OBJECT>"
      "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\"><VALUE>d1</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"Vendor\" TYPE=\"string\"><VALUE>V</VALUE></PROPERTY></INSTANCE></VALUE.OBJECT>");
  // Outside QL402 mode the first instance of the undeclared class Update already stops the parse
  // with kNotFound.
  EXPECT_EQ(StatusOf([&] { TCIMXMLParser(NewInMem()).Parse(doc); }), TZPKStatusCode::kNotFound);

  auto ns = NewInMem();
  TCIMXMLParser parser(ns);
  parser.SetQL402Mode();
  parser.Parse(doc);
  auto update = ns->GetClass("Update");
  EXPECT_EQ(update->GetPropertyDecl("type")->GetType(), kCIMUint16);
  // The PROPERTY.ARRAY with TYPE uint32 declares os as a uint32 array, while type takes its uint16
  // from its own PROPERTY element.
  EXPECT_EQ(update->GetPropertyDecl("os")->GetType(), kCIMUint32Array);
  // Without keys the two instances with the same id are both kept.
  EXPECT_EQ(PropertyTexts(*update, "id"), (std::vector<std::string>{"u1", "u1"}));
  // The second Update instance gives no type, so it reads as "<null>" beside the first instance's
  // 3.
  EXPECT_EQ(PropertyTexts(*update, "type"), (std::vector<std::string>{"3", "<null>"}));
  // In QL402 mode a property that is undeclared on an already declared class, here Vendor on Disk,
  // is added to that class instead of being refused.
  EXPECT_EQ(PropertyTexts(*ns->GetClass("Disk"), "Vendor"), (std::vector<std::string>{"V"}));
}

TEST(CIMXMLParser, NeverReadsExternalEntities) {
  TempDir dir;
  // A file that the external entity below points at. The parse must not pull its text into the
  // value.
  std::ofstream(dir / "secret.txt") << "TOP-SECRET";
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE CIM SYSTEM \"" + (dir / "cim.dtd") + "\" [\n"
      "<!ENTITY secret SYSTEM \"file://" + (dir / "secret.txt") + "\">\n]>\n"
      "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><DECLARATION><DECLGROUP>" + kDiskClass +
      "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\"><VALUE>[&secret;]</VALUE>"
      "</PROPERTY></INSTANCE></VALUE.OBJECT></DECLGROUP></DECLARATION></CIM>";
  auto ns = NewInMem();
  TCIMXMLParser(ns).Parse(doc);
  // "[]" shows that the reference to the external entity was dropped, leaving only the brackets
  // around it.
  EXPECT_EQ(PropertyTexts(*ns->GetClass("Disk"), "Id"), (std::vector<std::string>{"[]"}));
}

// The refusal itself is what counts: a time bound would fail on slow
// (sanitizer, loaded) builds, and an expanding parser would run out of
// memory long before it finished anyway.
TEST(CIMXMLParser, RefusesEntityExpansionBombs) {
  // l0 holds 30 characters, and each of l1 to l9 refers to the level below it ten times. So l9
  // would expand to 10^9 copies of l0, 30,000,000,000 bytes, which expat's limit on entity
  // expansion refuses.
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE CIM [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  doc += "]>\n<CIM><DECLARATION><DECLGROUP>" + kDiskClass +
         "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\"><VALUE>&l9;</VALUE>"
         "</PROPERTY></INSTANCE></VALUE.OBJECT></DECLGROUP></DECLARATION></CIM>";
  // The expected result is a plain parse error, not an out-of-memory failure or a hang.
  EXPECT_EQ(StatusOf([&] { TCIMXMLParser(NewInMem()).Parse(doc); }), TZPKStatusCode::kParseError);
}

// Writes `head`, `count` copies of `fill` and `tail` as one gzip file, without
// holding the uncompressed text.
void WriteGzip(const std::string& path, const std::string& head, char fill, size_t count, const std::string& tail) {
  // Compression level 1 keeps writing tens of MiB of a repeated byte fast, and the repeated byte
  // compresses to a small file.
  gzFile gz = gzopen(path.c_str(), "wb1");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, head.data(), static_cast<unsigned>(head.size()));
  const std::string block(1 << 20, fill);
  // Writes 1 MiB blocks and trims the last one to what remains. For `beyond`, 65 MiB, that is 65
  // full blocks.
  for (size_t done = 0; done < count; done += block.size()) {
    gzwrite(gz, block.data(), static_cast<unsigned>(std::min(block.size(), count - done)));
  }
  gzwrite(gz, tail.data(), static_cast<unsigned>(tail.size()));
  gzclose(gz);
}

TEST(NamespacePopulator, RefusesGzipBombsAtTheSizeLimits) {
  TempDir dir;
  const std::string open = Doc(kDiskClass + "\n<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\">");
  const std::string head = open.substr(0, open.find("</DECLGROUP>"));
  const std::string tail = "</PROPERTY></INSTANCE></VALUE.OBJECT>\n</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
  // One MiB past the 64 MiB limit, so each case must be refused once its token passes the limit,
  // before the file is read to the end.
  const size_t beyond = TCIMXMLParser::kMaxValueBytes + (1 << 20);

  struct Case {
    const char* what;
    std::string head;
    std::string tail;
    const char* error;
  };
  // The head and tail of each case leave one token open for the filler bytes: a VALUE's text, an
  // attribute value, or a comment.
  const Case cases[] = {
      {"one endless value", head + "<VALUE>", "</VALUE>" + tail, "line 7: a value longer than 64 MiB"},
      {"one endless attribute", head.substr(0, head.rfind("<PROPERTY")) + "<PROPERTY NAME=\"Id\" TYPE=\"string\" X=\"",
       "\"><VALUE>1</VALUE>" + tail, "markup longer than 64 MiB"},
      {"one endless comment", head + "<!--", "-->" + tail, "markup longer than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file, since the cases run one after another.
    WriteGzip(dir / "bomb.xml.gz", c.head, 'a', beyond, c.tail);
    try {
      TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "bomb.xml.gz");
      ADD_FAILURE() << "no exception";
    } catch (const TZPKException& e) {
      EXPECT_EQ(e.GetStatus(), TZPKStatusCode::kParseError) << e.what();
      EXPECT_NE(e.GetDetail().find(c.error), std::string::npos) << e.GetDetail();
    }
  }
}

TEST(CIMXMLParser, LongTokensFedInSmallPiecesReadWhole) {
  // Values and attributes of several MiB arriving a few bytes at a time: the
  // feed grows with the unfinished token, and what is read stays exact.
  const std::string value(5 << 20, 'v');
  const std::string attribute(3 << 20, 'q');
  const std::string doc = Doc(kDiskClass +
                              "<VALUE.OBJECT><INSTANCE CLASSNAME=\"Disk\"><PROPERTY NAME=\"Id\" TYPE=\"string\" X=\"" +
                              attribute + "\"><VALUE>" + value + "</VALUE></PROPERTY></INSTANCE></VALUE.OBJECT>");
  size_t offset = 0;
  auto ns = NewInMem();
  TCIMXMLParser(ns).ParseStream([&](char* buffer, size_t size) {
    // Hands out at most 1000 bytes per call, even when the parser offers more room. It returns 0
    // once offset reaches the end, which ends the document.
    size_t n = std::min({size, doc.size() - offset, size_t{1000}});
    std::memcpy(buffer, doc.data() + offset, n);
    offset += n;
    return n;
  });
  // The whole 5 MiB value reads back byte for byte, so no piece was lost or doubled at the
  // 1000-byte seams.
  EXPECT_EQ(PropertyTexts(*ns->GetClass("Disk"), "Id"), (std::vector<std::string>{value}));
}

TEST(NamespacePopulator, ReadsPlainAndGzipFilesAndReportsFileErrors) {
  TempDir dir;
  const std::string doc = ReadAll(Fixture("adapter_schema.xml"));
  std::ofstream(dir / "plain.xml", std::ios::binary) << doc;
  // The gzip copy of the fixture must populate a namespace equal to the one populated from the
  // plain file.
  gzFile gz = gzopen((dir / "packed.xml.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, doc.data(), static_cast<unsigned>(doc.size()));
  gzclose(gz);

  auto plain = NewInMem();
  auto packed = NewInMem();
  TNamespacePopulator::PopulateFromXMLFile(plain, dir / "plain.xml");
  TNamespacePopulator::PopulateFromXMLFile(packed, dir / "packed.xml.gz");
  std::string difference;
  // On a mismatch, Equal describes the first difference in `difference`, which is printed with the
  // failure.
  EXPECT_TRUE(TCIMCompare::Equal(*plain, *packed, &difference)) << difference;
  EXPECT_EQ(PropertyTexts(*packed->GetClass("TST_Port"), "Id"), (std::vector<std::string>{"port-1", "port-2"}));

  // Concatenated gzip members read as one document, as gzip itself gives them.
  {
    std::string halves;
    // Each half is compressed on its own into member.gz and the bytes are appended, so
    // members.xml.gz holds two gzip members that cut the XML at an arbitrary byte.
    for (const std::string& half : {doc.substr(0, doc.size() / 2), doc.substr(doc.size() / 2)}) {
      gzFile member = gzopen((dir / "member.gz").c_str(), "wb");
      ASSERT_NE(member, nullptr);
      gzwrite(member, half.data(), static_cast<unsigned>(half.size()));
      gzclose(member);
      halves += ReadAll(dir / "member.gz");
    }
    std::ofstream(dir / "members.xml.gz", std::ios::binary) << halves;
    auto joined = NewInMem();
    TNamespacePopulator::PopulateFromXMLFile(joined, dir / "members.xml.gz");
    EXPECT_TRUE(TCIMCompare::Equal(*plain, *joined, &difference)) << difference;
  }

  // The file is read through the OS environment: a failed read is a file error naming it.
  for (const char* name : {"plain.xml", "packed.xml.gz"}) {
    TFaultInjectionEnv faults;
    // Each pass fails reads of one file name with EIO, so both the plain path and the gzip path
    // are checked to report a file error that names the file.
    faults.Fail(TFaultInjectionEnv::Op::kRead, name, EIO);
    TScopedOSEnv installed(&faults);
    try {
      TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / name);
      ADD_FAILURE() << name << ": no exception";
    } catch (const TZPKException& e) {
      EXPECT_EQ(e.GetStatus(), TZPKStatusCode::kFileError) << e.what();
      EXPECT_NE(e.GetDetail().find(name), std::string::npos) << e.GetDetail();
    }
  }

  // A gzip stream cut short, or corrupt, is an unreadable file.
  std::string bytes = ReadAll(dir / "packed.xml.gz");
  std::string corrupt = bytes;
  // Flips every seventh byte from offset 20 up to the last 8 bytes. The gzip header at the start
  // and the CRC and length trailer at the end stay intact, so the damage falls in the compressed
  // data.
  for (size_t i = 20; i < corrupt.size() - 8; i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  std::ofstream(dir / "corrupt.xml.gz", std::ios::binary) << corrupt;
  EXPECT_EQ(StatusOf([&] { TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "corrupt.xml.gz"); }),
            TZPKStatusCode::kFileError);
  // Half the compressed bytes, so the stream ends before its trailer.
  std::ofstream(dir / "cut.xml.gz", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(StatusOf([&] { TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "cut.xml.gz"); }),
            TZPKStatusCode::kFileError);
  EXPECT_EQ(StatusOf([&] { TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "missing.xml"); }),
            TZPKStatusCode::kFileNotFound);
  // A directory with an .xml name exists, so it is a file error and not kFileNotFound as for
  // missing.xml.
  fs::create_directory(dir / "folder.xml");
  EXPECT_EQ(StatusOf([&] { TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "folder.xml"); }),
            TZPKStatusCode::kFileError);

  // Parse errors name the file and the line; QL402 mode is a parameter.
  std::ofstream(dir / "update.xml") << Doc("<VALUE.OBJECT><INSTANCE CLASSNAME=\"Update\"/></VALUE.OBJECT>");
  try {
    TNamespacePopulator::PopulateFromXMLFile(NewInMem(), dir / "update.xml");
    ADD_FAILURE() << "no exception";
  } catch (const TZPKException& e) {
    EXPECT_EQ(e.GetStatus(), TZPKStatusCode::kNotFound);
    // The populator puts the file path before the parser's "line N: ..." detail.
    EXPECT_EQ(e.GetDetail(), (dir / "update.xml") + ": line 5: instance of the undeclared class Update");
  }
  auto lenient = NewInMem();
  TNamespacePopulator::PopulateFromXMLFile(lenient, dir / "update.xml",
                                           {{TNamespacePopulator::kQL402ModeParam, TCIMValue::Boolean(true)}});
  EXPECT_NE(lenient->FindClass("Update"), nullptr);
}

}  // namespace
}  // namespace NORXZPK20
