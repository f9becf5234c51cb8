/*
 * Checks the association record and its parts: a new record holds only its uid, reads cut trailing
 * spaces without changing what is stored, driver files and the node list are found only under
 * their fixed names, compact properties keep each record's values apart while records share name
 * lists, and copies and moves stay independent. It also checks the parallel lists of
 * MultiValueRecord, how an empty installed text puts them out of step, and that the store keeps
 * its pointers valid while it grows.
 */
#include "comparison/association.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "comparison/association_store.h"

namespace {

TEST(Association, NewRecordHoldsOnlyUid) {
  Association record("7");
  // A record constructed with a uid stores it as its only property, and its driver files and node
  // list start out null.
  EXPECT_EQ(record.getProperties().size(), 1u);
  EXPECT_EQ(record.getProperty("uid"), "7");
  EXPECT_FALSE(record.hasProperty("driverFiles"));
  EXPECT_EQ(record.getDriverFiles(), nullptr);
  EXPECT_EQ(record.getMultiNode(), nullptr);
}

// Only spaces are cut: a tab stays, even when spaces follow it, and leading blanks are never cut.
TEST(Association, GetPropertyCutsTrailingBlanksOnly) {
  struct Case {
    const char* stored;
    const char* read;
  } cases[] = {
      {"1.0  ", "1.0"}, {" 1.0", " 1.0"}, {"   ", ""},      {"", ""},
      {"1.0\t", "1.0\t"}, {"1.0\t ", "1.0\t"}, {"a b ", "a b"},
  };
  for (const Case& c : cases) {
    Association record("0");
    record.setProperty("Version", c.stored);
    EXPECT_EQ(record.getProperty("Version"), c.read) << '"' << c.stored << '"';
    EXPECT_EQ(record.getProperties().at("Version"), c.stored) << "reading changes nothing";
  }
}

TEST(Association, ReadingAMissingPropertyAddsNoKey) {
  Association record("0");
  EXPECT_EQ(record.getProperty("Name"), "");
  EXPECT_FALSE(record.hasProperty("Name"));
  // These getters are called only to show that reading the driver files or the node list adds no
  // key.
  record.getDriverFiles();
  record.getMultiNode();
  EXPECT_FALSE(record.hasProperty("driverFiles"));
  EXPECT_FALSE(record.hasProperty("multinode"));
  EXPECT_EQ(record.getProperties().size(), 1u);
}

TEST(Association, SetPropertyReplaces) {
  Association record("0");
  record.setProperty("Order", "5");
  record.setProperty("Order", "12");
  EXPECT_EQ(record.getProperty("Order"), "12");
  // uid is an ordinary property and can be replaced like any other.
  record.setProperty("uid", "9");
  EXPECT_EQ(record.getProperty("uid"), "9");
}

TEST(AssociationProperties, ReplacedValuesKeepTheOthers) {
  AssociationProperties properties;
  // Eight reserved bytes are fewer than the five of "first" plus the six of "second", so setting
  // them must grow the block past the reservation.
  properties.reserve(3, 8);
  properties.set("A", "first");
  properties.set("B", "second");
  properties.set("A", "1");              // shorter: in place
  properties.set("C", "");
  properties.set("B", "a longer value");  // longer: appended
  // The new value views the record's own bytes ("longer" inside "a longer value"), so it must
  // survive the same call changing the block.
  properties.set("C", properties.at("B").substr(2, 6));  // a view of the record itself
  properties.set("A", properties.at("A"));
  EXPECT_EQ(properties.size(), 3u);
  EXPECT_EQ(properties.at("A"), "1");
  EXPECT_EQ(properties.at("B"), "a longer value");
  EXPECT_EQ(properties.at("C"), "longer");
  EXPECT_FALSE(properties.contains("a")) << "names are case-sensitive";
  EXPECT_FALSE(properties.find("D").has_value());
  EXPECT_THROW(properties.at("D"), std::out_of_range);
  // Equal texts built in different ways intern to the same pointer.
  EXPECT_EQ(AssociationProperties::Intern("Name"), AssociationProperties::Intern(std::string("Na") + "me"));
}

TEST(AssociationProperties, RecordsSettingNamesInOtherOrdersKeepTheirOwnValues) {
  // Records share their lists of names; each still reads its own values.
  AssociationProperties first, second, third;
  // first and second set the same names in opposite orders, so they cannot share one name list;
  // third parts from both after A.
  first.set("A", "a1");
  first.set("B", "b1");
  second.set("B", "b2");
  second.set("A", "a2");
  third.set("A", "a3");
  third.set("C", "c3");
  // Each new value is a view of third's own A, copied while the record grows well past its first
  // room.
  for (int i = 0; i < 40; ++i) third.set("N" + std::to_string(i), third.at("A"));  // past any room
  EXPECT_EQ(first.at("A"), "a1");
  EXPECT_EQ(first.at("B"), "b1");
  EXPECT_FALSE(first.contains("C"));
  EXPECT_EQ(second.at("A"), "a2");
  EXPECT_EQ(second.at("B"), "b2");
  // A and C plus forty numbered names make 42.
  EXPECT_EQ(third.size(), 42u);
  EXPECT_EQ(third.at("N39"), "a3");
  EXPECT_FALSE(third.contains("B"));

  // By interned name as by text, for lists short and long.
  AssociationProperties growing;
  for (int i = 0; i < 40; ++i) {
    growing.set("G" + std::to_string(i), std::to_string(i));
    // j runs one past the names set so far, so a name not yet set must be missing by both kinds of
    // lookup.
    for (int j = 0; j <= i + 1; ++j) {
      const std::string name = "G" + std::to_string(j);
      EXPECT_EQ(growing.find(AssociationProperties::Intern(name)), growing.find(name)) << i << " " << name;
    }
  }
  EXPECT_EQ(growing.find(AssociationProperties::Intern("G7")), std::optional<std::string_view>("7"));
  EXPECT_FALSE(first.find(AssociationProperties::Intern("C")).has_value());

  // A change in the copy must not reach the original.
  AssociationProperties copy = third;
  copy.set("A", "changed in the copy");
  EXPECT_EQ(third.at("A"), "a3");
  EXPECT_EQ(copy.at("C"), "c3");
  AssociationProperties moved = std::move(copy);
  EXPECT_EQ(moved.at("A"), "changed in the copy");
  EXPECT_EQ(AssociationProperties().size(), 0u);
}

TEST(Association, DriverFilesAndNodeListAreFoundByName) {
  Association record("0");
  MultiValueRecord empty;
  NodeList nodes;
  nodes.add("node1", "1.0");
  // Even an empty driver-file record counts as present once it is set under its name.
  record.setMultiValueRecord("driverFiles", &empty);
  EXPECT_TRUE(record.hasProperty("driverFiles"));
  EXPECT_EQ(record.getDriverFiles(), &empty);
  EXPECT_EQ(record.getDriverFiles()->size(), 0u);
  EXPECT_FALSE(record.hasProperty("multinode"));
  record.setNodeList("multinode", &nodes);
  EXPECT_TRUE(record.hasProperty("multinode"));
  ASSERT_EQ(record.getMultiNode(), &nodes);
  EXPECT_EQ(record.getMultiNode()->getNode(0), std::make_pair(std::string("node1"), std::string("1.0")));
  // Records under other names are kept but are not the driver files.
  MultiValueRecord other;
  Association second("1");
  second.setMultiValueRecord("other", &other);
  EXPECT_TRUE(second.hasProperty("other"));
  EXPECT_EQ(second.getDriverFiles(), nullptr);
  // A name that holds a record has no text, so getProperty reads it as empty.
  EXPECT_EQ(second.getProperty("other"), "");
}

TEST(MultiValueRecord, ListsRunInParallel) {
  MultiValueRecord record;
  // Each add appends to the name, available, installed and compare lists, which are read back by
  // one index.
  record.add("netdrv", "2.1", "2.0", false);
  record.add("stordrv", "3.0", "3.0a", true);
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record.getEntry(1), std::make_pair(std::string("stordrv"), std::string("3.0")));
  EXPECT_EQ(record.getInstalled(0), "2.0");
  EXPECT_EQ(record.getInstalled(1), "3.0a");
  EXPECT_FALSE(record.getCompareAsString(0));
  EXPECT_TRUE(record.getCompareAsString(1));
  EXPECT_THROW(record.getEntry(2), std::out_of_range);
}

TEST(MultiValueRecord, EntryWithoutInstalledTextLeavesTheOtherListsShort) {
  MultiValueRecord record;
  // The empty installed text of "a" is not stored, and the flag read at position 1 is false
  // although "b" was added with true.
  record.add("a", "1", "", true);
  record.add("b", "2", "1.5", true);
  EXPECT_EQ(record.size(), 2u);
  // The installed text of "b" sits at position 0: the lists are out of step.
  EXPECT_EQ(record.getInstalled(0), "1.5");
  EXPECT_EQ(record.getInstalled(1), "");
  EXPECT_FALSE(record.getCompareAsString(1));
}

TEST(AssociationStore, PointersStayValidWhileRecordsAreAdded) {
  AssociationStore store;
  Association* first = store.newAssociation("0");
  MultiValueRecord* files = store.newMultiValueRecord();
  first->setMultiValueRecord("driverFiles", files);
  // The 999 later records must leave first and files where they are.
  for (int i = 1; i < 1000; ++i) store.newAssociation(std::to_string(i));
  // files is filled after being attached, so the record must hold the pointer and see the new
  // entry.
  files->add("drv", "1", "0.9", false);
  EXPECT_EQ(first->getProperty("uid"), "0");
  EXPECT_EQ(first->getDriverFiles()->size(), 1u);
  // ForRun returns one store for the whole process.
  EXPECT_EQ(&AssociationStore::ForRun(), &AssociationStore::ForRun());
}

}  // namespace
