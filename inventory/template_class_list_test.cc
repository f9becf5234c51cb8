/*
 * Checks class extraction on templates built in memory with one or two sections, comparing
 * TemplateClassNames with the expected list. Further tests cover the precedence of the values
 * class over driver classes, merging into a list with logging, and the file-name filter.
 */
#include "inventory/template_class_list.h"

#include <gtest/gtest.h>

#include "platform/testing/recording_logger.h"

namespace {

using Names = std::vector<std::string>;

// "Ier(X::V,'a?')" is passed over because the pattern needs a non-word character right after the
// I, and "I(A:V)" is passed over because it needs two colons.
TEST(TemplateClassNames, ClassOfTheInstalledValue) {
  struct Case {
    const char* what;
    TemplateSection values;
    Names classes;
  } cases[] = {
      {"installed version", {{"AInvVersion", "I(ORX_Firmware::Version)"}}, {"ORX_Firmware"}},
      {"installed build id", {{"AInvBuildID", "I(ORX_Bios::BuildID)"}}, {"ORX_Bios"}},
      {"first qualifying entry only",
       {{"AInvVersion", "I(A::V)"}, {"AInvBuildID", "I(B::V)"}}, {"A"}},
      {"non-matching values are passed over",
       {{"AInvVersion", "U(Version)"}, {"AInvVersion", "Ier(X::V,'a?')"}, {"AInvBuildID", "I(C::B)"}},
       {"C"}},
      {"other keys do not count", {{"AVersion", "I(A::V)"}, {" AInvVersion", "I(A::V)"}}, {}},
      {"one colon is not enough", {{"AInvVersion", "I(A:V)"}}, {}},
  };
  for (const Case& c : cases) {
    Template t;
    // Only the "values" section is set, so a case with no qualifying entry yields an empty list.
    t["values"] = c.values;
    EXPECT_EQ(TemplateClassNames(t), c.classes) << c.what;
  }
}

// The associator case yields three names and the class-choice cases two; a choice without a comma
// fails the pattern and yields nothing.
TEST(TemplateClassNames, DriverClassesOfMultipleValues) {
  struct Case {
    const char* what;
    TemplateEntry entry;
    Names classes;
  } cases[] = {
      {"match list", {"AMultipleIVer", "Iem(ORX_Driver::Version,Name::%DFN%)"}, {"ORX_Driver"}},
      {"device id key", {"PDevID1", "Iem(ORX_PciDevice::DeviceID,Name::%DFN%)"}, {"ORX_PciDevice"}},
      {"associator query",
       {"PMultipleIVer1", "Ieac(Card,CardPort,Port::Version,Device::$$p1$$p2$$)"},
       {"Card", "CardPort", "Port"}},
      {"class choice",
       {"VClassSearch", "?(%DFC%=Network,ORX_NetDriver|%DFC%=Storage,ORX_StorageDriver)"},
       {"ORX_NetDriver", "ORX_StorageDriver"}},
      {"scsi class choice", {"VClassScsiDev", "?(%DFC%=1,Scsi_A|%DFC%=2,Scsi_B)"}, {"Scsi_A", "Scsi_B"}},
      {"choice whose last piece is a plain default", {"VClassSearch", "?(%DFC%=1,A|B)"}, {}},
      {"no comma in the choice", {"AClassSearch", "?(A)"}, {}},
      {"match-list keys ignore other functions", {"AMultipleIVer", "I(ORX_Driver::Version)"}, {}},
      {"other keys give nothing", {"AMultipleName", "Iem(ORX_Driver::Version,Name::x)"}, {}},
  };
  for (const Case& c : cases) {
    Template t;
    t["multiple-values"] = {c.entry};
    EXPECT_EQ(TemplateClassNames(t), c.classes) << c.what;
  }
}

TEST(TemplateClassNames, ValuesClassStopsTheDriverSearch) {
  Template t;
  t["values"] = {{"AInvVersion", "I(ORX_Firmware::Version)"}};
  t["multiple-values"] = {{"AMultipleIVer", "Iem(ORX_Driver::Version,Name::%DFN%)"}};
  EXPECT_EQ(TemplateClassNames(t), Names{"ORX_Firmware"});
  // Replacing the values entry with one that does not match lets the multiple-values section
  // decide.
  t["values"] = {{"AInvVersion", "U(Version)"}};
  EXPECT_EQ(TemplateClassNames(t), Names{"ORX_Driver"});
}

TEST(TemplateClassList, AddsEachClassOnceAndLogsIt) {
  Template a, b;
  a["values"] = {{"AInvVersion", "I(ORX_Firmware::Version)"}};
  // The associator names ORX_Firmware twice and Link once; ORX_Firmware is already in the list
  // from a, so only Link is added and logged from b.
  b["multiple-values"] = {{"AMultipleIVer", "Ieac(ORX_Firmware,Link,ORX_Firmware::V,P::x)"}};
  Names classes = {"User_Class", "User_Class"};  // doubles from the environment stay
  RecordingLogger logger;
  AddTemplateClasses(a, classes, logger);
  AddTemplateClasses(b, classes, logger);
  EXPECT_EQ(classes, (Names{"User_Class", "User_Class", "ORX_Firmware", "Link"}));
  // The two entries are ORX_Firmware from a and Link from b; the User_Class entries already
  // present are never logged.
  EXPECT_EQ(logger.entries.size(), 2u);
  EXPECT_TRUE(logger.Has(4, "InventoryController::ParseTemplatesToBuildClassList() : Link.\n"));
}

TEST(InventoryTemplateFileName, SkipsFallbackAndDefaultTemplates) {
  EXPECT_TRUE(IsInventoryTemplateFileName("fw.qlt"));
  EXPECT_FALSE(IsInventoryTemplateFileName("degraded.qlt"));
  EXPECT_FALSE(IsInventoryTemplateFileName("x_default.qlt"));
  // Uppercase Degraded passes because the checks are plain substring searches.
  EXPECT_TRUE(IsInventoryTemplateFileName("Degraded.qlt"));  // the test is case-sensitive
  EXPECT_FALSE(IsInventoryTemplateFileName("fw.qlt~"));
}

}  // namespace
