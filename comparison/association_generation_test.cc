/*
 * Tests AssociationFactory::GenAssociation. A fixture builds a factory over the inventory
 * namespace with a recording logger and its own store, adds templates parsed from text, and makes
 * records from updates that carry properties, driver files and classification codes. The tests
 * cover several areas: [values] properties compared with the template evaluator, uid numbering,
 * and the driver-file record built from [multiple-values], with its entry names, versions,
 * string-compare flag and persistent entries. They also cover the node list from [multiple-nodes],
 * prompt handling of hostile driver-file names and the store used by default. Level-4 log lines
 * are checked through logger.Has.
 */
#include "comparison/association_factory.h"

#include <gtest/gtest.h>

#include <chrono>

#include "comparison/testing/assoc_fixture.h"

namespace {

using assoc_testing::Update;
using Files = std::vector<std::string>;
using Entry = std::tuple<std::string, std::string, std::string, bool>;

class Generation : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so ns, logger and store are ready before the
  // factory that receives them.
  Generation() : ns(assoc_testing::InventoryNamespace()), factory(ns, nullptr, &logger, &store) {}

  // Registers the template on the fixture's factory only; tests that build their own factory parse
  // the text again.
  void Add(const std::string& text) { factory.addTemplate(ParseTemplate(text)); }
  // Builds an update from props (Name=Pack by default), the driver files and the optional
  // classification codes. With classes left null, %DFC% comes out empty, as
  // VariablesOfADriverFileEntry shows.
  Association* Gen(const Files& files, const std::vector<std::uint64_t>* classes = nullptr,
                   std::map<std::string, std::string> props = {{"Name", "Pack"}}) {
    return factory.GenAssociation(Update(*ns, props, &files, classes));
  }
  // Flattens the driver-file record into (name, offered version, installed version,
  // compare-as-string) tuples. A record without driverFiles gives an empty list because the loop
  // also tests for null.
  static std::vector<Entry> Entries(const Association& record) {
    std::vector<Entry> entries;
    const MultiValueRecord* files = record.getDriverFiles();
    for (std::size_t i = 0; files != nullptr && i < files->size(); ++i) {
      auto [name, offered] = files->getEntry(i);
      entries.emplace_back(name, offered, files->getInstalled(i), files->getCompareAsString(i));
    }
    return entries;
  }

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  RecordingLogger logger;
  AssociationStore store;
  AssociationFactory factory;
};

// Plain U(property) values are read without the evaluator: each value must
// be what the evaluator gives for the same expression.
TEST_F(Generation, UpdatePropertyValuesEqualTheEvaluatorsValues) {
  // Several expressions are malformed or nested, so the evaluator may throw for them.
  const std::vector<std::string> expressions = {"U(identificationCode)", "U(Name)tail", "U(NoSuchProperty)", "U()",
                                                "U(Name", "U(%V%Name)", "Ur(Name,'P.')", "U(U(Name))"};
  // Each key is "AV<i>". The leading A makes it a property named "V<i>", which is what the check
  // below reads.
  std::string text = "[template]\nTName: Plain\n[match]\nUName: Pack\n[values]\n";
  for (std::size_t i = 0; i < expressions.size(); ++i) text += "AV" + std::to_string(i) + ": " + expressions[i] + "\n";
  Add(text);
  auto update = Update(*ns, {{"Name", "Pack"}, {"identificationCode", "ex-1  "}});
  Association* record = factory.GenAssociation(update);
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    std::string expected;
    // When the evaluator throws, expected stays empty, so a value that cannot be evaluated must be
    // stored as "".
    try {
      expected = factory.evaluateTemplateExpression(expressions[i], update, {});
    } catch (const std::exception&) {
    }
    EXPECT_EQ(record->getProperties().at("V" + std::to_string(i)), expected) << expressions[i];
  }
  // "ex-1  " comes back as "ex-1", so the trailing spaces of the update's value are dropped.
  EXPECT_EQ(record->getProperties().at("V0"), "ex-1");
}

// Values that read nothing of the update are evaluated once when no level-4
// details are logged; every update must still get what the evaluator gives.
TEST_F(Generation, ValuesTheSameForEveryUpdateEqualTheEvaluatedOnes) {
  // Level 2 lets the `once` factory take the path that evaluates update-independent values once.
  // The fixture's factory logs level-4 lines and evaluates every value each time.
  class LevelTwo : public RecordingLogger {
    int GetLevel() const override { return 2; }
  } quiet;
  AssociationFactory once(ns, nullptr, &quiet, &store);
  const std::string text =
      "[template]\nTName: Plain\n[match]\nUName: Pack\n[values]\n"
      "AInv: r(Iem(Drv::Version,Name::netdrv),'[^$]+')\nAFixed: Undetected\nAVar: x%V%y\n"
      "ANone: I(Tape::Model)\nAId: r(U(identificationCode),'[0-9]+')\nAName: U(Name)\n";
  Add(text);
  once.addTemplate(ParseTemplate(text));
  // "ex-1" repeats after "ex-22", so a kept value must not carry over anything from the previous
  // update. Only Id and Name change between these updates.
  for (const char* id : {"ex-1", "ex-22", "ex-1", "ex-333"}) {
    auto update = Update(*ns, {{"Name", "Pack"}, {"identificationCode", id}});
    Association* evaluated = factory.GenAssociation(update);
    Association* kept = once.GenAssociation(update);
    for (const char* name : {"Inv", "Fixed", "Var", "None", "Id", "Name"}) {
      EXPECT_EQ(kept->getProperties().at(name), evaluated->getProperties().at(name)) << name << " " << id;
    }
  }
  // The regex keeps the digits, so "ex-4" gives "4".
  EXPECT_EQ(factory.GenAssociation(Update(*ns, {{"Name", "Pack"}, {"identificationCode", "ex-4"}}))->getProperty("Id"),
            "4");
  // Inv reads the installed netdrv version, which is 2.0 here, as in DriverFilesWorkedExample.
  EXPECT_EQ(once.GenAssociation(Update(*ns, {{"Name", "Pack"}}))->getProperty("Inv"), "2.0");
}

TEST_F(Generation, ValuesNumberedRecords) {
  // A fixed text keeps its trailing spaces, unlike the U() value checked in the first test. An X
  // key such as XIgnored makes no property.
  Add("[template]\nTName: Plain\n[match]\nUName: Pack\n[values]\nAPkgName: U(identificationCode)\n"
      "AName: U(Name)\nAMissing: U(NoSuchProperty)\nAFixed: fixed  \nXIgnored: x\n");
  Association* first = factory.GenAssociation(Update(*ns, {{"Name", "Pack"}, {"identificationCode", "ex-1"}}));
  Association* second = factory.GenAssociation(Update(*ns, {{"Name", "Other"}}));
  // The store numbers records in creation order, starting at 0.
  EXPECT_EQ(first->getProperty("uid"), "0");
  EXPECT_EQ(first->getProperty("PkgName"), "ex-1");
  EXPECT_EQ(first->getProperty("Name"), "Pack");
  // A property the update cannot deliver gives the empty value.
  EXPECT_TRUE(first->hasProperty("Missing"));
  EXPECT_EQ(first->getProperty("Missing"), "");
  EXPECT_EQ(first->getProperties().at("Fixed"), "fixed  ");
  EXPECT_FALSE(first->hasProperty("Ignored"));
  EXPECT_FALSE(first->hasProperty("driverFiles"));
  // The log names the template chosen; for the second update the name is empty.
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : current working template:  Plain\n"));
  // No template applies and there is no fallback: only the uid.
  EXPECT_EQ(second->getProperty("uid"), "1");
  EXPECT_EQ(second->getProperties().size(), 1u);
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : current working template:  \n"));
}

TEST_F(Generation, DriverFilesWorkedExample) {
  // %DFN% and %DFV% are the parts of a driver-file name before and after "-#".
  Add("[template]\nTName: Degraded\n[multiple-values]\nVExactMatch: True\nAMultipleName: %DFN%\n"
      "AMultipleUVer: %DFV%\nAMultipleIVer: Iem(Drv::Version,Name::%DFN%)\n");
  Association* record = Gen({"netdrv-#2.1", "stordrv-#3.0"});
  // stordrv gets no entry. The log below shows MultipleIVer evaluating to "$$" for it, since only
  // netdrv has an installed version (2.0).
  EXPECT_EQ(Entries(*record), (std::vector<Entry>{{"netdrv", "2.1", "2.0", false}}));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : multiple-values 'V' key=ExactMatch : "
                            "vars[key]True\n"));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : multiple-values 'A' key=MultipleIVer : "
                            "mval[key]$$\n"));
  // The section alone attaches a record, also an empty one.
  Association* none = factory.GenAssociation(Update(*ns, {{"Name", "x"}}));
  EXPECT_TRUE(none->hasProperty("driverFiles"));
  ASSERT_NE(none->getDriverFiles(), nullptr);
  EXPECT_EQ(none->getDriverFiles()->size(), 0u);
}

TEST_F(Generation, VariablesOfADriverFileEntry) {
  // %DFC% takes the name for the file's classification code by position. Here 20 gives Storage and
  // 30 gives Video, and files past the codes get "".
  Add("[template]\nTName: Degraded\n[multiple-values]\nAMultipleName: %DFN%|%DFC%\nAMultipleUVer: %DFV%\n"
      "AMultipleIVer: $$1$$\nACompareVersionAsString: ?(%DFC%=Video,True|False)\n");
  std::vector<std::uint64_t> classes{20, 30};
  Association* record = Gen({"lib-#1.0-#x", "gfx-#2", "plain", "nic-#3"}, &classes);
  // The split happens at the first "-#": "lib-#1.0-#x" gives "lib" and "1.0-#x". "plain" has no
  // "-#", so its version is empty but it is still kept. Only the Video entry compares as string.
  EXPECT_EQ(Entries(*record), (std::vector<Entry>{{"lib|Storage", "1.0-#x", "1", false},
                                                  {"gfx|Video", "2", "1", true},
                                                  {"plain|", "", "1", false},
                                                  {"nic|", "3", "1", false}}));
  // Without a readable classification every %DFC% is empty.
  Association* unclassified = Gen({"lib-#1"});
  EXPECT_EQ(Entries(*unclassified), (std::vector<Entry>{{"lib|", "1", "1", false}}));
  std::vector<std::uint64_t> unknown{99};
  // A code with no known name also leaves %DFC% empty.
  EXPECT_EQ(Entries(*Gen({"lib-#1"}, &unknown)), (std::vector<Entry>{{"lib|", "1", "1", false}}));
}

TEST_F(Generation, VEntriesDropTheirDriverFile) {
  // VRead reads the update's property named by the driver-file version:
  // "Name" exists, "NoSuch" does not.
  Add("[template]\nTName: Degraded\n[multiple-values]\nAMultipleName: %DFN%\nAMultipleUVer: %DFV%\n"
      "VKeep: ?(%DFN%=gone,|%DFN%=list,$$|yes)\nVRead: U(%DFV%)\n"
      "AMultipleIVer: 1.0%Keep%\n");
  Association* record = Gen({"a-#Name", "gone-#Name", "list-#Name", "bad-#NoSuch"});
  // "gone": an empty V drops the entry although an A entry came before it;
  // "list": "$$" does not, and "1.0$$" is the one version "1.0";
  // "bad": a V that cannot be evaluated drops its entry.
  EXPECT_EQ(Entries(*record),
            (std::vector<Entry>{{"a", "Name", "1.0yes", false}, {"list", "Name", "1.0", false}}));
}

// Plain texts and lone variables are taken without the evaluator, except a
// value with "(" (evaluated unless it is a driver-file name not starting
// with one); the variables a file sets are unset again for the next file.
TEST_F(Generation, DriverFileVariablesAndTextsAsTheEvaluatorGivesThem) {
  // VLate comes after AMultipleUVer, so %Late% is not yet set when MultipleUVer is read, and every
  // offered version is empty.
  Add("[template]\nTName: Degraded\n[multiple-values]\nAMultipleName: %DFN%\nAMultipleUVer: %Late%\n"
      "VLate: %DFV%\nAMultipleIVer: 1\nACompareVersionAsString: True\n");
  // "a(b)" is kept as text because it does not start with "(", while "(x)" is evaluated to "x".
  // "v(3)" is evaluated to 3, as the log shows. "gone" has no version, so VLate is empty and drops
  // it.
  EXPECT_EQ(Entries(*Gen({"a(b)-#1", "(x)-#2", "n-#v(3)", "gone", "last-#4"})),
            (std::vector<Entry>{{"a(b)", "", "1", true}, {"x", "", "1", true}, {"n", "", "1", true},
                                {"last", "", "1", true}}));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : multiple-values 'V' key=Late : vars[key]3\n"));
  // A later update starts without Late as well, so its offered version is also empty.
  EXPECT_EQ(Entries(*Gen({"next-#5"})), (std::vector<Entry>{{"next", "", "1", true}}));
}

// The cases cover the naming rules. Only "True" turns unique names on; "true" does not. Each
// $$-separated IVer value makes one entry, and an empty part between $$ makes none. Unique names
// get a "(#n)" suffix when there are several entries and no usable UniqueName. "Slot1Port2"
// becomes "(Slot1, Port2)". A name given for the first entry only leaves the second plain. An
// empty IVer gives no entry.
TEST_F(Generation, EntryNames) {
  struct Case {
    const char* values;
    std::vector<std::string> names;
  } cases[] = {
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$1.1$$\n", {"drv (#1)", "drv (#2)"}},
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$\n", {"drv"}},
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$\nAUniqueName: $$Slot1Port2$$\n", {"drv (Slot1, Port2)"}},
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$\nAUniqueName: $$Port2$$\n", {"drv (Port2)"}},
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$1.1$$\nAUniqueName: $$A1B22C$$\n",
       {"drv (A1B22C)", "drv"}},
      {"AUseUniqueName: True\nAMultipleIVer: $$1.0$$1.1$$\nAUniqueName: $$?$$ $$\n",
       {"drv (#1)", "drv (#2)"}},
      {"AUseUniqueName: true\nAMultipleIVer: $$1.0$$1.1$$\nAUniqueName: $$Slot1Port2$$\n", {"drv", "drv"}},
      {"AMultipleIVer: $$1.0$$$$1.1$$\n", {"drv", "drv"}},
      {"AMultipleIVer: 2.0\n", {"drv"}},
      {"AMultipleIVer: \n", {}},
  };
  for (const Case& c : cases) {
    // A fresh store and factory for each case keep templates from piling up on one factory.
    AssociationStore caseStore;
    AssociationFactory caseFactory(ns, nullptr, &logger, &caseStore);
    caseFactory.addTemplate(ParseTemplate(std::string("[template]\nTName: Degraded\n[multiple-values]\n"
                                                      "AMultipleName: drv\nAMultipleUVer: 9\n") +
                                          c.values));
    Files files{"drv-#9"};
    // The update has no properties and one driver file, "drv-#9".
    Association* record = caseFactory.GenAssociation(Update(*ns, {}, &files));
    std::vector<std::string> names;
    for (const Entry& entry : Entries(*record)) names.push_back(std::get<0>(entry));
    EXPECT_EQ(names, c.names) << c.values;
  }
}

TEST_F(Generation, PersistentChoice) {
  // a and b find a version through MultipleIVer1; c only through MultipleIVer2.
  Add("[template]\nTName: Degraded\n[multiple-values]\nAMultipleName: %DFN%\nAMultipleUVer: %DFV%\n"
      "AMultipleIVer: $$0.1$$\n"
      "PMultipleIVer1: ?(%DFN%=a,$$1.a$$|%DFN%=b,$$1.b$$|$$)\n"
      "PMultipleIVer2: ?(%DFN%=c,$$2.c$$|)\nPDevID1: dev-%DFN%\n");
  // One persistent entry: it comes last, with its MultipleIVer1.
  EXPECT_EQ(Entries(*Gen({"x-#1", "a-#2", "y-#3"})),
            (std::vector<Entry>{{"x", "1", "0.1", false}, {"y", "3", "0.1", false}, {"a", "2", "1.a", false}}));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : finish processing all DFN and found "
                            "persistmultvarsvec.\n"));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : only one persistvar found "
                            "persistvars[DevID1] dev-a\n"));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : only one persistvar found "
                            "persistvars[MultipleIVer1] $$1.a$$\n"));
  // One persistent entry without MultipleIVer1: MultipleIVer2 is used.
  EXPECT_EQ(Entries(*Gen({"c-#5"})), (std::vector<Entry>{{"c", "5", "2.c", false}}));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : only one persistvar found "
                            "persistvars[MultipleIVer2] $$2.c$$\n"));
  // Several: the first with MultipleIVer1 in driver-file order, the others dropped.
  EXPECT_EQ(Entries(*Gen({"c-#5", "b-#6", "a-#7", "x-#8"})),
            (std::vector<Entry>{{"x", "8", "0.1", false}, {"b", "6", "1.b", false}}));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::GenAssociation() : more than one persistvar found, "
                            "persistvars[DevID1] dev-b\n"));
  // Several, none with MultipleIVer1: none is used.
  EXPECT_EQ(Entries(*Gen({"c-#5", "c-#6", "x-#8"})), (std::vector<Entry>{{"x", "8", "0.1", false}}));
}

// From the cases, a list is made only when XNumNodes is more than 1 and is read before ANodeName.
// " +3x" is accepted, while "1" and an unreadable U() are not. Two names with one version give no
// list, yet a count of 3 with one name and one version gives a list of one.
TEST_F(Generation, NodeList) {
  struct Case {
    const char* section;
    std::vector<std::pair<std::string, std::string>> nodes;  // empty: no list
  } cases[] = {
      {"XNumNodes: 2\nANodeName: $$node1$$node2$$\nVV: 2.0\nANodeIVer: $$1.0$$%V%$$\n",
       {{"node1", "1.0"}, {"node2", "2.0"}}},
      {"XNumNodes: 2\nANodeName: $$node1$$node2$$\nANodeIVer: $$1.0$$\n", {}},
      {"XNumNodes:  +3x\nANodeName: $$n$$\nANodeIVer: $$v$$\n", {{"n", "v"}}},
      {"XNumNodes: 1\nANodeName: $$n$$\nANodeIVer: $$v$$\n", {}},
      {"XNumNodes: U(NoSuch)\nANodeName: $$n$$\nANodeIVer: $$v$$\n", {}},
      {"ANodeName: $$n$$\nXNumNodes: 2\nANodeIVer: $$v$$\n", {}},
  };
  for (const Case& c : cases) {
    AssociationStore caseStore;
    AssociationFactory caseFactory(ns, nullptr, &logger, &caseStore);
    // Each case gets its own factory so only that case's template can match.
    caseFactory.addTemplate(ParseTemplate(std::string("[template]\nTName: Degraded\n[multiple-nodes]\n") + c.section));
    // The update has no driver files, so only [multiple-nodes] can add to the record.
    Association* record = caseFactory.GenAssociation(Update(*ns, {}));
    EXPECT_EQ(record->hasProperty("multinode"), !c.nodes.empty()) << c.section;
    std::vector<std::pair<std::string, std::string>> nodes;
    for (std::size_t i = 0; record->getMultiNode() != nullptr && i < record->getMultiNode()->size(); ++i) {
      nodes.push_back(record->getMultiNode()->getNode(i));
    }
    EXPECT_EQ(nodes, c.nodes) << c.section;
  }
}

TEST_F(Generation, HostileDriverFileNamesEndPromptly) {
  Add("[template]\nTName: Degraded\n[multiple-values]\nAMultipleName: %DFN%\nAMultipleUVer: %DFV%\n"
      "AMultipleIVer: Iem(Drv::Version,Name::%DFN%)\nAUniqueName: ?(%DFN%,x)\n");
  // 5000 open brackets, together with names holding variable syntax or a lone "(", must not make
  // evaluation run long.
  std::string deep(5000, '(');
  auto start = std::chrono::steady_clock::now();
  Association* record = Gen({"%DFN%-#1", "(netdrv-#2", deep + "-#3", "%-#4", "a%DFV%b-#5"});
  // The whole generation must finish within ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // None of these names finds an installed driver.
  EXPECT_EQ(Entries(*record).size(), 0u);
}

TEST_F(Generation, UsesTheRunsStoreByDefault) {
  RecordingLogger quiet;
  // No store is given, so records come from AssociationStore::ForRun() and numbering starts at 0.
  AssociationFactory runFactory(ns, nullptr, &quiet);
  Association* record = runFactory.GenAssociation(Update(*ns, {}));
  EXPECT_EQ(record->getProperty("uid"), "0");
  // On the run's store, newAssociation("x") gives a record whose uid is "x".
  EXPECT_EQ(AssociationStore::ForRun().newAssociation("x")->getProperty("uid"), "x");
}

}  // namespace
