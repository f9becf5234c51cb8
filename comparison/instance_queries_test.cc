#include "comparison/instance_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "comparison/cached_instance_source.h"
#include "comparison/template_expression.h"
#include "comparison/testing/assoc_fixture.h"
#include "platform/zpkcore/cim_test_util.h"

namespace {

using NORXZPK20::ICIMInstance;
using NORXZPK20::TCIMValue;

// Exact mode alone; kStrict below also turns on the strict mode, which only counts together with
// exact.
const TemplateVariables kExact{{"%ExactMatch%", "True"}};
const TemplateVariables kStrict{{"%ExactMatch%", "True"}, {"%StrictNoWhitespace%", "True"}};

class Queries : public ::testing::Test {
 protected:
  Queries() : ns(assoc_testing::InventoryNamespace()) {}

  // A new source and new queries for each call, so no remembered answer carries over from one
  // expression to the next.
  std::string Eval(const std::string& expression, const TemplateVariables& variables = {}) {
    CachedInstanceSource source(ns);
    InstanceQueries queries(source, logger);
    TemplateExpressionEvaluator evaluator(queries, logger);
    return evaluator.Evaluate(expression, nullptr, variables);
  }

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  RecordingLogger logger;
};

TEST(NeedleExpansion, ListPartAndRest) {
  struct Case {
    const char* text;
    std::vector<std::string> needles;
    std::size_t rest;
  } cases[] = {
      {"$$x100$$y200$$", {"x100", "y200"}, 0},
      {"pre$$a$$b$$", {"prea", "preb"}, 3},
      {"$$a$$b$$-fw", {"a-fw", "b-fw"}, 3},
      {"pre$$", {}, 3},
      {"Y2", {"y2"}, 2},
      {"", {""}, 0},
      {"$$$$", {""}, 0},
      {"a$b", {"a$b"}, 3},
  };
  for (const Case& c : cases) {
    SearchNeedles needles = ExpandNeedles(c.text);
    EXPECT_EQ(needles.items, c.needles) << c.text;
    EXPECT_EQ(needles.restLength, c.rest) << c.text;
  }
}

TEST_F(Queries, WorkedExamplesOverDisks) {
  struct Case {
    const char* expression;
    TemplateVariables variables;
    const char* result;
  } cases[] = {
      {"Ic(Disk)", {}, "2"},
      {"Ic(Tape)", {}, "0"},
      {"I(Disk::Model)", {}, "X100"},
      {"I(Tape::Model)", {}, ""},
      {"I(Disk::NoSuch)", {}, ""},
      {"Ism(Disk::Model)", {}, "$$X100$$Y200$$"},
      {"Ism(Tape::Model)", {}, "$$"},
      {"Ier(Disk::Model,'Y?')", {}, "Y200"},
      {"Ier(Disk::Model,'X100')", {}, "X100"},
      {"Ier(Disk::Model,'X10')", {}, ""},
      {"Iem(Disk::Version,Model::y2)", {}, "$$2.0 build 7$$"},
      {"Iem(Disk::Version,Model::y2)", kExact, "$$"},
      {"Iem(Disk::Version,Model::y200)", kExact, "$$2.0 build 7$$"},
      {"Iem(Disk::Version,Model::y200)-fw", kStrict, "$$2.0-fw$$"},
      {"Iem(Disk::Version,Model::y200)-fw", kExact, "$$2.0 build 7$$"},
      {"Iem(Disk::Version,Model::$$x100$$y200$$)", {}, "$$1.0$$2.0 build 7$$"},
      {"Iem(Disk::Version,Model::pre$$)", {}, "$$"},
      {"Iem(Disk::Version,Model::)", {}, "$$1.0$$2.0 build 7$$"},
      {"Iem(Disk::Version,Model::$$y200$$y200$$)", {}, "$$2.0 build 7$$2.0 build 7$$"},
      {"Iem(Disk::NoSuch,Model::y200)", {}, "$$"},
      {"Iem(Tape::Version,Model::y200)", {}, "$$"},
      // Ism trims each value; Iem keeps the blanks.
      {"Ism(Drv::Version)", {}, "$$2.0$$5.1$$"},
      {"Iem(Drv::Version,Name::vid)", {}, "$$5.1  $$"},
      // Only the "er" cut: a missing separator gives empty pieces.
      {"Iem(Disk::Version)", {}, "$$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression, c.variables), c.result) << c.expression;
  }
}

TEST_F(Queries, AssociatedInstances) {
  struct Case {
    const char* expression;
    TemplateVariables variables;
    const char* result;
  } cases[] = {
      {"Ieac(Card,CardPort,Port::Version,Device::$$p1$$p2$$)", {}, "$$1.1$$1.2$$"},
      {"Ieac(Card,CardPort,Port::Version,Device::port)", {}, "$$1.1$$1.2$$1.3$$"},
      {"Ieac(Card,CardPort,Port::Version,Device::p1-port)", kExact, "$$1.1$$"},
      {"Ieac(Card,CardPort,Port::Version,Device::p1)", kExact, "$$"},
      // Several properties with a plain needle of two characters: the first
      // two characters of each value ("p3" + "sl"), then the whole last value.
      {"Ieac(Card,CardPort,Port::Version,Device$$Slot::3s)", {}, "$$1.3$$"},
      {"Ieac(Card,CardPort,Port::Version,Device$$Slot::slot1port2)", kExact, "$$1.2$$"},
      // No link from a port to a card of class Drv; unknown classes.
      {"Ieac(Card,CardPort,Drv::Version,Name::)", {}, "$$"},
      {"Ieac(Card,NoLink,Port::Version,Device::p1)", {}, "$$"},
      {"Ieac(Tape,CardPort,Port::Version,Device::p1)", {}, "$$"},
      // The association works from either end.
      {"Ieac(Port,CardPort,Card::Device,Device::card-b)", {}, "$$card-b$$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression, c.variables), c.result) << c.expression;
  }
}

TEST_F(Queries, MatchLogTextsAndModes) {
  CachedInstanceSource source(ns);
  InstanceQueries queries(source, logger);
  // The disk at index 1 is the one whose Model is "Y200" and whose Version is "2.0 build 7".
  auto disk = source.Instances("Disk").at(1);
  // Both needles are contained in "y200", so the value is appended once for each.
  EXPECT_EQ(queries.matchPropString2vectorString("y200", {"y2", "y200"}, false, false, "$$", "", *disk,
                                                 "Version"),
            "$$2.0 build 7$$2.0 build 7$$");
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::matchPropString2vecotrString() : found an inexact "
                            "matching value y200 y2 and mv contents: $$2.0 build 7$$\n"));
  // Exact and strict: only "y200" equals the text, and the cut value gets the suffix "x".
  EXPECT_EQ(queries.matchPropString2vectorString("y200", {"y2", "y200"}, true, true, "$$", "x", *disk,
                                                 "Version"),
            "$$2.0x$$");
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::matchPropString2vectorString() :  found an exactly "
                            "matching value y200 y200 and mv contents: $$2.0x$$\n"));
  // A needle whose property cannot be read appends nothing.
  EXPECT_EQ(queries.matchPropString2vectorString("y200", {"y200"}, true, false, "$$", "", *disk, "NoSuch"),
            "$$");
  // Ier logs the converted pattern and the value it found, with no blank before the value.
  Eval("Ier(Disk::Model,'Y?')");
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::convertToRegex() : input Y? output Y(.)+\n"));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::evaluateTemplateExpression() : Ier() and found "
                            "matching valueY200 Y(.)+\n"));
}

// Counts what the queries ask of the source they wrap.
class CountingSource : public IInstanceSource {
 public:
  explicit CountingSource(IInstanceSource& inner) : inner(inner) {}
  const InstanceList& Instances(const std::string& className) override {
    ++asked;
    return inner.Instances(className);
  }
  const std::vector<SearchCandidate>& PropertyCandidates(const std::string& className,
                                                         const std::string& property) override {
    ++asked;
    return inner.PropertyCandidates(className, property);
  }
  const std::vector<SearchCandidate>& AssociatedCandidates(const AssociatedSearch& search) override {
    ++asked;
    return inner.AssociatedCandidates(search);
  }
  IInstanceSource& inner;
  int asked = 0;
};

// A query asked again (for the next update) is answered from its first
// evaluation: the same value and the same detail lines, without a search.
TEST_F(Queries, AQueryAskedAgainRepeatsItsValueAndItsDetails) {
  CachedInstanceSource cached(ns);
  CountingSource source(cached);
  InstanceQueries queries(source, logger);
  // Counts the level-4 log lines equal to the given text.
  auto count = [&](const std::string& text) {
    return std::count_if(logger.entries.begin(), logger.entries.end(),
                         [&](const auto& entry) { return entry.first == 4 && entry.second == text; });
  };
  const std::string inexact = "AssociationFactory::matchPropString2vecotrString() : found an inexact matching "
                              "value y200 y2 and mv contents: $$2.0 build 7$$\n";
  const std::string regex = "AssociationFactory::convertToRegex() : input Y? output Y(.)+\n";
  for (int update = 1; update <= 3; ++update) {
    // Three rounds of the same two queries must log each detail once per round, which shows that
    // the details are replayed.
    EXPECT_EQ(queries.Evaluate("Iem", "Disk::Version,Model::y2", "", "", {}), "$$2.0 build 7$$");
    EXPECT_EQ(queries.Evaluate("Ier", "Disk::Model,", "Y?", "", {}), "Y200");
    EXPECT_EQ(count(inexact), update);
    EXPECT_EQ(count(regex), update);
  }
  // One PropertyCandidates call for Iem and one Instances call for Ier, over all three rounds.
  EXPECT_EQ(source.asked, 2);
  // Other variables, another suffix or other arguments are other queries.
  EXPECT_EQ(queries.Evaluate("Iem", "Disk::Version,Model::y2", "", "", kExact), "$$");
  EXPECT_EQ(queries.Evaluate("Iem", "Disk::Version,Model::y200", "", "-fw", kStrict), "$$2.0-fw$$");
  EXPECT_EQ(queries.Evaluate("Iem", "Disk::Version,Model::x1", "", "", {}), "$$1.0$$");
  // Each of the three new queries calls PropertyCandidates once, including the exact ones, because
  // the candidate list is passed to ForEachCandidate before it narrows it: 2 + 3 = 5.
  EXPECT_EQ(source.asked, 5);
}

// The cached source answers exactly like asking the namespace every time,
// over a generated container with subclasses, shared and dangling links.
TEST(CachedInstanceSource, AnswersLikeTheNamespace) {
  auto ns = assoc_testing::InventoryNamespace();
  // SpecialPort copies Port's property declarations and their key qualifiers, so its instances are
  // found by the same Device key.
  auto special = ns->AllocateClass("SpecialPort", "Port");
  for (const auto& decl : ns->GetClass("Port")->GetPropertyDecls()) {
    special->AddPropertyDecl(decl->GetName(), decl->GetType())
        ->AddQualifier("Key", TCIMValue::Boolean(decl->IsKey()));
  }
  // A fixed seed makes the generated links the same on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 30; ++i) {
    NORXZPK20::AddInstance(*ns, "Card", {{"Device", TCIMValue("gen-card-" + std::to_string(i))}});
    // Every third port (0, 3, 6, ...) is a SpecialPort, and versions and slots repeat, so needles
    // match several ports.
    NORXZPK20::AddInstance(*ns, i % 3 == 0 ? "SpecialPort" : "Port",
                           {{"Device", TCIMValue("gen-port-" + std::to_string(i))},
                            {"Version", TCIMValue("v" + std::to_string(i % 5))},
                            {"Slot", TCIMValue("Slot" + std::to_string(i % 4) + "Port1")}});
  }
  auto portRef = [&](const std::string& cls, const std::string& device) {
    NORXZPK20::TCIMReference reference(cls);
    reference.AddKey("Device", TCIMValue(device));
    return reference;
  };
  for (int i = 0; i < 80; ++i) {
    int card = random() % 30;
    // Ports 30 to 32 are never created, so these links point nowhere.
    int port = random() % 33;  // 30..32 do not exist: dangling links
    std::string portClass = port < 30 && port % 3 == 0 ? "SpecialPort" : "Port";
    // One link in five names even a SpecialPort through its superclass Port.
    if (random() % 5 == 0) portClass = "Port";  // a reference by the superclass
    auto link = ns->GetClass("CardPort")->AllocateInstance();
    link->SetProperty("Card", TCIMValue::Reference(portRef("Card", "gen-card-" + std::to_string(card))));
    link->SetProperty("Port", TCIMValue::Reference(portRef(portClass, "gen-port-" + std::to_string(port))));
    ns->ModifyInstance(link);
  }
  // Two ports of one key text in two classes, each linked with a card.
  for (const char* twin : {"Port", "SpecialPort"}) {
    NORXZPK20::AddInstance(*ns, twin, {{"Device", TCIMValue(std::string("gen-twin"))},
                                       {"Version", TCIMValue(std::string("t-") + twin)}});
    auto link = ns->GetClass("CardPort")->AllocateInstance();
    // The Port twin is linked to card 1 and the SpecialPort twin to card 2.
    link->SetProperty("Card", TCIMValue::Reference(portRef("Card", std::string("gen-card-") + (twin[0] == 'P' ? "1" : "2"))));
    link->SetProperty("Port", TCIMValue::Reference(portRef(twin, "gen-twin")));
    ns->ModifyInstance(link);
  }
  RecordingLogger logger;
  CachedInstanceSource cached(ns);
  DirectInstanceSource direct(ns);
  // Both sides share one logger, and each query is compared under both the default and the exact
  // variables.
  InstanceQueries fast(cached, logger);
  InstanceQueries slow(direct, logger);
  TemplateExpressionEvaluator fastEval(fast, logger);
  TemplateExpressionEvaluator slowEval(slow, logger);
  const char* expressions[] = {
      "Ieac(Card,CardPort,Port::Version,Device::port-1)",
      "Ieac(Card,CardPort,Port::Version,Device::$$port-1$$port-2$$)",
      "Ieac(Card,CardPort,SpecialPort::Version,Device::)",
      "Ieac(Card,CardPort,Port::Device,Device$$Slot::gen-port-3)",
      "Ieac(Port,CardPort,Card::Device,Device::card)",
      "Ieac(SpecialPort,CardPort,Card::Device,Device::)",
      // Exact searches of one property go from the matching targets back.
      "Ieac(Card,CardPort,Port::Version,Device::$$gen-port-1$$gen-port-6$$gen-port-31$$gen-twin$$)",
      "Ieac(Card,CardPort,SpecialPort::Slot,Device::gen-port-9)",
      "Ieac(Port,CardPort,Card::Device,Device::$$gen-card-4$$gen-card-7$$gen-card-1$$gen-card-2$$)",
      "Ieac(SpecialPort,CardPort,Card::Device,Device::gen-card-2)",
      "Iem(Port::Device,Slot::port1)",
      "Iem(Port::Device,Version::$$v1$$v3$$)",
      "Ism(Port::Version)",
  };
  for (const char* expression : expressions) {
    for (const TemplateVariables& variables : {TemplateVariables{}, kExact}) {
      // The direct source enumerates again on every call and serves as the reference answer.
      std::string expected = slowEval.Evaluate(expression, nullptr, variables);
      EXPECT_EQ(fastEval.Evaluate(expression, nullptr, variables), expected) << expression;
      // Asked again, the cached answer stays the same.
      EXPECT_EQ(fastEval.Evaluate(expression, nullptr, variables), expected) << expression;
    }
  }
  // The candidates themselves match in content and order.
  AssociatedSearch search{"Card", "CardPort", "Port", {"Device", "Slot"}, 4};
  const auto& a = cached.AssociatedCandidates(search);
  std::vector<SearchCandidate> b = direct.AssociatedCandidates(search);
  ASSERT_EQ(a.size(), b.size());
  // With 80 links, the Card-to-Port candidate list must hold more than 40 entries for the
  // comparison to mean much.
  ASSERT_GT(a.size(), 40u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].instance, b[i].instance);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].alternative, b[i].alternative);
  }
  // An exact search of one property takes the way back: its candidates
  // are some of the whole list's, in its order, and all that match.
  AssociatedSearch byName{"Card", "CardPort", "Port", {"Device"}, 0};
  const std::vector<std::string> names{"gen-port-4", "gen-twin", "gen-port-30"};
  std::optional<std::vector<SearchCandidate>> some = cached.ExactAssociatedCandidates(byName, names);
  ASSERT_TRUE(some.has_value());
  std::vector<SearchCandidate> whole = direct.AssociatedCandidates(byName);
  // `at` walks through the back-search results while the whole list is scanned; each candidate
  // that is not next in line must be one that matches no name.
  std::size_t at = 0, matching = 0;
  for (const SearchCandidate& candidate : whole) {
    const bool matches = std::find(names.begin(), names.end(), candidate.text) != names.end();
    matching += matches;
    if (at < some->size() && (*some)[at].instance == candidate.instance && (*some)[at].text == candidate.text) {
      ++at;
    } else {
      EXPECT_FALSE(matches) << candidate.text << " left out";
    }
  }
  EXPECT_EQ(at, some->size()) << "candidates out of the whole list's order";
  EXPECT_GE(matching, 2u);
  // The back-search must return far fewer candidates than the whole list, not just the same list
  // again.
  EXPECT_LT(some->size(), whole.size() / 4);
  // An empty name makes the back-search refuse, since "" would not narrow anything.
  EXPECT_FALSE(cached.ExactAssociatedCandidates(byName, {"gen-port-4", ""}).has_value());
  // Asked for more names than there are cards, the search makes the whole
  // list once and answers from it: the same values all along.
  for (int i = 0; i < 40; ++i) {
    const std::string expression = "Ieac(Card,CardPort,Port::Version,Device::gen-port-" + std::to_string(i) + ")";
    EXPECT_EQ(fastEval.Evaluate(expression, nullptr, kExact), slowEval.Evaluate(expression, nullptr, kExact))
        << expression;
  }
  // After more names than there are cards, the cached source has built the whole list and stops
  // returning a narrowed one.
  EXPECT_FALSE(cached.ExactAssociatedCandidates(byName, names).has_value());
  // The values of one property are not cut: one list serves every cut.
  AssociatedSearch one{"Card", "CardPort", "Port", {"Version"}, 3};
  // With one property the values are not cut, so changing the cut from 3 to 9 returns the same
  // stored list.
  const auto* first = &cached.AssociatedCandidates(one);
  one.cut = 9;
  EXPECT_EQ(&cached.AssociatedCandidates(one), first);
  search.cut = 2;
  // With two properties each value is cut, so a different cut needs a different list.
  EXPECT_NE(&cached.AssociatedCandidates(search), &a);
}

}  // namespace
