#include "inventory/duplicate_updates.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

DuplicateCandidate Candidate(std::string_view id, std::vector<std::string_view> files, std::string_view category = "c",
                             std::vector<std::string_view> exceptionIds = {}) {
  return {id, category, "3", std::move(files), std::move(exceptionIds)};
}

TEST(DuplicateUpdates, PairTest) {
  const struct {
    DuplicateCandidate u, k;
    bool duplicate;
  } cases[] = {
      {Candidate("a", {"drv-#1"}), Candidate("b", {"drv-#2"}), true},
      {Candidate("a", {"drv-#1"}), Candidate("b", {"other-#2"}), false},
      {Candidate("a", {}), Candidate("b", {"other-#2"}), true},
      {Candidate("a", {"drv-#1"}), Candidate("b", {}), true},
      {Candidate("orx_svc_murl2_hlp1", {"x-#1"}), Candidate("orx_svc_murl2_hlp2", {"y-#1"}), true},
      {Candidate("orx_svc_murl2_hlp1", {"x-#1"}), Candidate("b", {"y-#1"}), false},
      // Exception ids of u decide alone, whatever the driver files say.
      {Candidate("sas_410", {"megasas-#4"}, "c", {"sas_"}), Candidate("sas_408", {"megaraid-#4"}), true},
      {Candidate("sas_410", {"drv-#4"}, "c", {"sas_"}), Candidate("net_1", {"drv-#4"}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDuplicate(c.u, c.k), c.duplicate) << c.u.id << " / " << c.k.id;
}

// The index finds what a walk over the kept updates in keeping order finds,
// through keeping, replacing and dropping.
TEST(DuplicateUpdates, IndexAgreesWithAWalkOverTheKeptUpdates) {
  const std::vector<std::string> names = {"a", "b", "c", "ab", "a?", "[ab]", "[bc]x", "?", "c[", ""};
  const std::vector<std::string> prefixes = {"orx_dd_a", "orx_dd_", "orx_svc_murl2_hlp", "zz"};
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // The texts the candidates view; the kept ones must outlive `kept`.
  std::deque<std::string> texts;
  auto text = [&](std::string t) -> std::string_view { return texts.emplace_back(std::move(t)); };
  std::string typeBuffer;
  for (int round = 0; round < 20; ++round) {
    KeptUpdates kept;
    std::vector<std::pair<KeptUpdates::Handle, DuplicateCandidate>> walk;  // in keeping order
    for (int n = 0; n < 200; ++n) {
      DuplicateCandidate u;
      u.id = text(prefixes[pick(prefixes.size())] + std::to_string(n));
      // Few categories fill buckets beyond their plain list; many keep them small.
      u.category = text("c" + std::to_string(pick(round % 2 == 0 ? 2 : 40)));
      // The type is read into one buffer for every update, as the filter
      // reads a number: the index keeps its own copy of a bucket's key.
      typeBuffer = pick(2) == 0 ? "1" : "3";
      u.type = typeBuffer;
      for (size_t f = pick(3); f > 0; --f) u.driverFiles.push_back(text(names[pick(names.size())] + "-#1"));
      if (pick(5) == 0) u.exceptionIds = {prefixes[pick(prefixes.size())], prefixes[pick(prefixes.size())]};

      KeptUpdates::Handle expected = KeptUpdates::kNone;
      for (const auto& [h, k] : walk) {
        if (k.category == u.category && k.type == u.type && isDuplicate(u, k)) {
          expected = h;
          break;
        }
      }
      ASSERT_EQ(kept.findDuplicate(u), expected) << "round " << round << ", update " << u.id;
      DuplicateCandidate lasting = u;
      lasting.type = text(typeBuffer);
      if (expected == KeptUpdates::kNone) {
        walk.emplace_back(kept.keep(u), lasting);
      } else if (pick(2) == 0) {  // u replaces k
        kept.remove(expected);
        for (size_t i = 0; i < walk.size(); ++i) {
          if (walk[i].first == expected) walk.erase(walk.begin() + static_cast<long>(i));
        }
        walk.emplace_back(kept.keep(u), lasting);
      }
      typeBuffer = "overwritten";
    }
  }
}

}  // namespace
