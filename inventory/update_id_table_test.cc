/*
 * Checks the UpdateIdTable mark transitions (add, include, erase, add again), the size count, and
 * that clear forgets every id while the table can be filled again past its reserved room.
 */
#include "inventory/update_id_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Mark = UpdateIdTable::Mark;

TEST(UpdateIdTable, AddKeepsTheMarkOfAnIdHeldAndEraseThenAddStartsItAfresh) {
  UpdateIdTable table;
  EXPECT_TRUE(table.add("orx_a"));
  EXPECT_TRUE(table.add("orx_b"));
  EXPECT_TRUE(table.include("orx_a"));
  // The second add returns false and does not reset the kIncluded mark.
  EXPECT_FALSE(table.add("orx_a"));  // still included
  EXPECT_EQ(table.mark("orx_a"), Mark::kIncluded);
  EXPECT_EQ(table.mark("orx_b"), Mark::kPresent);
  EXPECT_EQ(table.size(), 2u);

  EXPECT_TRUE(table.erase("orx_a"));
  EXPECT_FALSE(table.erase("orx_a"));
  EXPECT_FALSE(table.include("orx_a"));
  EXPECT_EQ(table.mark("orx_a"), Mark::kAbsent);
  // Only orx_b is still held after the erase.
  EXPECT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.add("orx_a"));
  // The id comes back as kPresent, so its earlier inclusion is not remembered.
  EXPECT_EQ(table.mark("orx_a"), Mark::kPresent);

  EXPECT_FALSE(table.include("orx_never"));
  EXPECT_FALSE(table.erase("orx_never"));
  EXPECT_FALSE(table.contains("orx_never"));
  // Asking about ids that were never added, including the empty one, is answered without adding
  // them.
  EXPECT_FALSE(table.contains(""));
}

TEST(UpdateIdTable, ClearForgetsEveryIdAndTheTableFillsAgainPastItsRoom) {
  UpdateIdTable table;
  // Four is far below the 1000 ids added next, so the table has to grow past the room it reserved.
  table.reserve(4);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(table.add("orx_" + std::to_string(i)));
  table.include("orx_7");
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.contains("orx_7"));
  // After clear the same ids are added in reverse order, so each gets a different number than in
  // the first build.
  for (int i = 999; i >= 0; --i) ASSERT_TRUE(table.add("orx_" + std::to_string(i)));
  EXPECT_EQ(table.size(), 1000u);
  // orx_7 was included before the clear, but it reads as kPresent here, so no mark survives clear.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(table.mark("orx_" + std::to_string(i)), Mark::kPresent) << i;
}

}  // namespace
