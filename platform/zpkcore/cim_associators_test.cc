#include "platform/zpkcore/cim_associators.h"

#include <gtest/gtest.h>

#include "platform/zpkcore/cim_test_util.h"

namespace NORXZPK20 {
namespace {

// Two cards, three ports; CardPort links card c1 to p1 and p2, c2 to p3.
// A dangling association (to a port that does not exist) must be ignored.
std::shared_ptr<ICIMNamespace> CardFixture(const std::string& name) {
  auto ns = NewInMem(name);
  for (const char* cls : {"Card", "Port"}) {
    auto c = ns->AllocateClass(cls, "");
    c->AddPropertyDecl("Id", kCIMString)->AddQualifier("Key", TCIMValue::Boolean(true));
    c->AddPropertyDecl("Version", kCIMString);
  }
  auto assoc = ns->AllocateClass("CardPort", "");
  assoc->AddQualifier("Association", TCIMValue::Boolean(true));
  for (const char* role : {"Antecedent", "Dependent"}) {
    auto ref = assoc->AddPropertyDecl(role, kCIMReference);
    ref->AddQualifier("Key", TCIMValue::Boolean(true));
  }
  auto add = [&](const char* cls, const char* id, const char* version) {
    return AddInstance(*ns, cls, {{"Id", TCIMValue(id)}, {"Version", TCIMValue(version)}});
  };
  auto c1 = add("Card", "c1", "1.0");
  auto c2 = add("Card", "c2", "2.0");
  auto p1 = add("Port", "p1", "1.1");
  auto p2 = add("Port", "p2", "1.2");
  auto p3 = add("Port", "p3", "2.1");
  auto link = [&](const std::shared_ptr<ICIMInstance>& a, const TCIMReference& d) {
    AddInstance(*ns, "CardPort", {{"Antecedent", TCIMValue::Reference(a->GetReference())},
                                  {"Dependent", TCIMValue::Reference(d)}});
  };
  link(c1, p1->GetReference());
  link(c1, p2->GetReference());
  link(c2, p3->GetReference());
  TCIMReference missing("Port", name);
  missing.AddKey("Id", TCIMValue("p9"));
  link(c1, missing);
  return ns;
}

std::vector<std::string> AssociatedIds(ICIMNamespace& ns, const std::string& card,
                                       const std::string& resultClass = "Port",
                                       const std::string& role = "") {
  TCIMReference path("Card");
  path.AddKey("Id", TCIMValue(card));
  std::vector<std::string> ids;
  ns.GetInstance(path)->Associators([&](const std::shared_ptr<ICIMInstance>& port) {
    EXPECT_EQ(port->GetNamespace().get(), &ns);
    ids.push_back(port->GetProperty("Id")->GetValue().GetString());
    return true;
  }, "CardPort", resultClass, role, "");
  return ids;
}

TEST(CIMAssociators, FollowsReferencesInEitherDirection) {
  auto ns = CardFixture("root/a");
  EXPECT_EQ(AssociatedIds(*ns, "c1"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(AssociatedIds(*ns, "c2"), (std::vector<std::string>{"p3"}));
  EXPECT_TRUE(AssociatedIds(*ns, "c1", "Card").empty());
  EXPECT_TRUE(AssociatedIds(*ns, "c1", "Port", "Dependent").empty());  // c1 is the Antecedent

  TCIMReference p3("Port");
  p3.AddKey("Id", TCIMValue("p3"));
  std::vector<std::string> cards;
  ns->GetInstance(p3)->Associators([&](const auto& c) {
    cards.push_back(c->GetProperty("Id")->GetValue().GetString());
    return true;
  }, "", "", "", "");
  EXPECT_EQ(cards, (std::vector<std::string>{"c2"}));
}

TEST(CIMAssociators, StillWorkAfterCopyingIntoAnotherNamespace) {
  auto from = CardFixture("root/a");
  auto to = NewInMem("root/b");
  for (const char* cls : {"Card", "Port", "CardPort"}) {
    from->EnumerateInstances(cls, [&](const std::shared_ptr<ICIMInstance>& i) {
      TCIMCopy::CopyInstance(i, to);  // copies the missing classes as well
      return true;
    }, kCIMEnumDeep);
  }
  EXPECT_EQ(AssociatedIds(*to, "c1"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(AssociatedIds(*to, "c2"), (std::vector<std::string>{"p3"}));
  // The copies refer to the new namespace; the originals are unchanged.
  to->EnumerateInstances("CardPort", [&](const auto& a) {
    EXPECT_EQ(a->GetProperty("Dependent")->GetValue().GetReference().GetNamespace(), "root/b");
    return true;
  }, 1);
  EXPECT_EQ(AssociatedIds(*from, "c1"), (std::vector<std::string>{"p1", "p2"}));
}

TEST(CIMCopy, CopyClassesIsIdempotentAndKeepsTheSchemaEqual) {
  auto from = CardFixture("root/a");
  auto to = NewInMem("root/a");
  auto decl = from->AllocateQualifierDecl("Values", kCIMStringArray);
  decl->SetScopes(kCIMScopeProperty);
  TCIMCopy::CopyClasses(from, to, false);
  TCIMCopy::CopyClasses(from, to, false);
  from->ClearInstances();
  std::string difference;
  EXPECT_TRUE(TCIMCompare::Equal(*from, *to, &difference)) << difference;

  // An existing class is kept unless replacing is asked for.
  to->GetClass("Card")->AddPropertyDecl("Extra", kCIMString);
  TCIMCopy::CopyClasses(from, to, false);
  EXPECT_NE(to->GetClass("Card")->FindPropertyDecl("Extra"), nullptr);
  TCIMCopy::CopyClasses(from, to, true);
  EXPECT_EQ(to->GetClass("Card")->FindPropertyDecl("Extra"), nullptr);
}

}  // namespace
}  // namespace NORXZPK20
