/*
 * Tests the two export helpers without any machine: exact names for plain input, hostile machine
 * types that would climb or split paths, and whole-string matching of the refused list.
 */
#include "inventory/inventory_export.h"

#include <gtest/gtest.h>

namespace {

TEST(InventoryExportName, MachineTypeOsAndArchitecture) {
  EXPECT_EQ(CleanInventoryFileName("7945", 207, 2), "qlpki-7945-207-2.xml.gz");
  EXPECT_EQ(CleanInventoryFileName("NONE", 0, 0), "qlpki-NONE-0-0.xml.gz");
}

TEST(InventoryExportName, MachineTypeCannotLeaveTheLogDirectory) {
  // A machine type read from an inventory file of another machine.
  for (const char* type : {"../x", "..", "a/b", "a\\b", "/etc", "x.y"}) {
    std::string name = CleanInventoryFileName(type, 1, 1);
    EXPECT_EQ(name.find('/'), std::string::npos) << type;
    EXPECT_EQ(name.find('\\'), std::string::npos) << type;
    EXPECT_EQ(name.find(".."), std::string::npos) << type;
  }
  // Both dots and the slash become '_', so "../x" yields three underscores before the x.
  EXPECT_EQ(CleanInventoryFileName("../x", 1, 1), "qlpki-___x-1-1.xml.gz");
}

TEST(MultiNodeTypes, TheRefusedList) {
  for (const char* type : {"0463", "0465", "0452", "0469", "0420", "0418", "0419", "0421"}) {
    EXPECT_TRUE(IsUnsupportedMultiNodeType(type)) << type;
  }
  EXPECT_FALSE(IsUnsupportedMultiNodeType("7945"));
  // A type that merely starts with a listed one, or an empty type, is not refused.
  EXPECT_FALSE(IsUnsupportedMultiNodeType("04630"));
  EXPECT_FALSE(IsUnsupportedMultiNodeType(""));
}

}  // namespace
