#include "platform/zpkcore/cim_instance_key_table.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/zpkcore/cim_test_util.h"

namespace NORXZPK20 {
namespace {

std::set<std::uint64_t> SlotsUnder(const TInstanceKeyTable& table, std::size_t hash) {
  std::set<std::uint64_t> slots;
  table.Find(hash, [&](std::uint64_t slot) {
    slots.insert(slot);
    return false;
  });
  return slots;
}

// Slots that share a hash, and hashes that share a place in the array, stay
// apart through erasing, growing, reuse of erased places and renumbering.
TEST(InstanceKeyTable, SlotsSharingAHashSurviveErasingGrowingAndRenumbering) {
  TInstanceKeyTable table;
  EXPECT_EQ(table.Find(7, [](std::uint64_t) { return true; }), TInstanceKeyTable::kNone);
  for (std::uint64_t slot = 0; slot < 300; ++slot) table.Insert(slot % 3 == 0 ? 7 : slot * 1024, slot);
  EXPECT_EQ(SlotsUnder(table, 7).size(), 100u);
  EXPECT_EQ(table.Find(7, [](std::uint64_t slot) { return slot == 33; }), 33u);
  EXPECT_EQ(table.Find(5 * 1024, [](std::uint64_t) { return true; }), 5u);

  for (std::uint64_t slot = 0; slot < 300; slot += 6) EXPECT_TRUE(table.Erase(7, slot));
  EXPECT_FALSE(table.Erase(7, 0));  // already gone
  EXPECT_FALSE(table.Erase(7, 1));  // under another hash
  for (int round = 0; round < 200; ++round) {  // erased places are taken again
    table.Insert(7, 1000 + static_cast<std::uint64_t>(round));
    EXPECT_TRUE(table.Erase(7, 1000 + static_cast<std::uint64_t>(round)));
  }
  std::set<std::uint64_t> odd;
  for (std::uint64_t slot = 3; slot < 300; slot += 6) odd.insert(slot);
  EXPECT_EQ(SlotsUnder(table, 7), odd);

  std::vector<std::uint64_t> moved(300);
  for (std::uint64_t slot = 0; slot < 300; ++slot) moved[slot] = slot + 5000;
  table.Renumber(moved);
  EXPECT_EQ(SlotsUnder(table, 7).count(5003), 1u);
  EXPECT_EQ(table.Find(5 * 1024, [](std::uint64_t) { return true; }), 5005u);

  // Hashes that differ beyond the 32 bits an entry keeps are told apart by
  // the caller; slots go up to the largest an entry holds.
  const std::size_t high = std::size_t{1} << 40;
  table.Insert(high + 9, TInstanceKeyTable::kMaxSlot);
  EXPECT_EQ(table.Find(high + 9, [](std::uint64_t) { return true; }), TInstanceKeyTable::kMaxSlot);
  EXPECT_EQ(StatusOf([&] { table.Insert(9, TInstanceKeyTable::kMaxSlot + 1); }), TZPKStatusCode::kInvalidParameter);
  EXPECT_TRUE(table.Erase(high + 9, TInstanceKeyTable::kMaxSlot));
}

}  // namespace
}  // namespace NORXZPK20
