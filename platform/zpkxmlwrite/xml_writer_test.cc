#include "platform/zpkxmlwrite/xml_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/zpkcore/cim_test_util.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace NORXZPK20 {
namespace {

const TCIMValue kTrue = TCIMValue::Boolean(true);

// A namespace that uses every part of the model the writer must carry.
std::shared_ptr<ICIMNamespace> RichNamespace() {
  auto ns = NewInMem();
  auto key = ns->AllocateQualifierDecl("Key", kCIMBoolean);
  key->SetDefaultValue(TCIMValue::Boolean(false));
  key->SetScopes(kCIMScopeProperty | kCIMScopeReference);
  key->SetFlavor({false, true, false, false});
  auto values = ns->AllocateQualifierDecl("Values", kCIMStringArray);
  values->SetArraySize(3);
  values->SetFlavor({true, true, false, true});

  // The subclass is defined first: the document must still declare the superclass before it.
  auto nic = ns->AllocateClass("TST_NetworkCard", "TST_Card");
  auto card = ns->AllocateClass("TST_Card", "");
  card->AddQualifier("Description", TCIMValue("Cards & <ports> \"quoted\" 'single'"));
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
      cls->AddPropertyDecl("P_" + TCIMTypes::Name(type) + (TCIMTypes::IsArray(type) ? "s" : ""), type);
    }
  }
  nic->GetPropertyDecl("Level")->SetPropagated(true);
  nic->GetPropertyDecl("Level")->GetQualifier("Values")->SetPropagated(true);
  nic->AddPropertyDecl("Ports", kCIMUint8Array)->SetArraySize(4);

  auto link = ns->AllocateClass("TST_Link", "");
  link->AddQualifier("Association", kTrue);
  link->AddPropertyDecl("From", kCIMReference)->AddQualifier("Key", kTrue);
  link->AddPropertyDecl("To", kCIMReference)->AddQualifier("Key", kTrue);
  link->GetPropertyDecl("To")->SetReferenceClass("TST_Card");
  auto note = ns->AllocateClass("TST_Note", "");  // no keys
  note->AddPropertyDecl("Text", kCIMString);
  note->AddPropertyDecl("About", kCIMReference);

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
  c1->SetProperty("P_uint32s", TCIMValue(kCIMUint32Array, {TCIMValue(std::uint64_t{203}), TCIMValue::Null(kCIMUint32)}));
  c1->SetProperty("P_strings", TCIMValue(kCIMStringArray, {TCIMValue(" lead and trail "), TCIMValue(""),
                                                           TCIMValue("line\r\nbreak\tand tab")}));
  c1->SetProperty("P_real64s", TCIMValue(kCIMReal64Array, std::vector<TCIMValue>{}));
  auto n1 = AddInstance(*ns, "TST_NetworkCard", {{"Id", TCIMValue("n1")}, {"Note", TCIMValue("multi\nline")}});
  n1->SetProperty("Ports", TCIMValue(kCIMUint8Array, {TCIMValue(std::uint64_t{1}), TCIMValue(std::uint64_t{2})}));

  TCIMReference toN1 = n1->GetReference();
  toN1.SetHost("server-1");
  TCIMReference bare("TST_Card");  // no namespace
  bare.AddKey("Id", TCIMValue("c1 & <c2> \"q\" 'a'"));
  auto l1 = AddInstance(*ns, "TST_Link", {{"From", TCIMValue::Reference(c1->GetReference())},
                                          {"To", TCIMValue::Reference(toN1)}});
  AddInstance(*ns, "TST_Link", {{"From", TCIMValue::Reference(bare)}, {"To", TCIMValue::Reference(c1->GetReference())}});
  // A reference whose keys are references, and typed keys.
  TCIMReference typed("TST_Other", "root/cimv2");
  typed.AddKey("Number", TCIMValue::Unsigned(kCIMUint16, 7));
  typed.AddKey("Flag", TCIMValue::Boolean(true));
  typed.AddKey("Offset", TCIMValue::Signed(kCIMSint32, -3));
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a link")}, {"About", TCIMValue::Reference(l1->GetReference())}});
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a typed path")}, {"About", TCIMValue::Reference(typed)}});
  AddInstance(*ns, "TST_Note", {{"Text", TCIMValue("about a typed path")}});
  return ns;
}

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

TEST(XMLWriter, TextXMLCannotCarryBecomesReplacementCharacters) {
  auto ns = NewInMem();
  ns->AllocateClass("TST_Text", "")->AddPropertyDecl("Value", kCIMString);
  AddInstance(*ns, "TST_Text", {{"Value", TCIMValue(std::string("a\x01" "b\xFF" "c\xED\xA0\x80" "d\xC3\xA9", 11))}});
  auto back = WrittenAndReadBack(ns);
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
  auto redefined = ns->AllocateClass("TST_Drive", "");  // as a second schema file would
  redefined->AddPropertyDecl("Size", kCIMUint64);
  redefined->AddPropertyDecl("Name", kCIMString);
  auto back = WrittenAndReadBack(ns);  // strict reading: every written property is declared
  EXPECT_EQ(PropertyTexts(*back->GetClass("TST_Drive"), "Name"), (std::vector<std::string>{"d1"}));
  EXPECT_EQ(PropertyTexts(*back->GetClass("TST_Drive"), "Size"), (std::vector<std::string>{"<null>"}));
}

TEST(XMLWriter, RefusesWhatCIMXMLCannotHoldAndFailingStreams) {
  auto ns = NewInMem();
  ns->AllocateClass("TST_Refs", "")->AddPropertyDecl("Many", kCIMReferenceArray);
  std::ostringstream out;
  EXPECT_EQ(StatusOf([&] { TXMLWriter(out).WriteNamespace(ns); }), TZPKStatusCode::kNotSupported);

  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(StatusOf([&] { TXMLWriter(broken).WriteNamespace(RichNamespace()); }), TZPKStatusCode::kFileError);
}

}  // namespace
}  // namespace NORXZPK20
