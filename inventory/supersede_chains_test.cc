#include "inventory/supersede_chains.h"

#include <gmock/gmock.h>

namespace {

using Link = std::pair<const char*, const char*>;
using Chains = std::vector<std::vector<std::string>>;

Chains Build(const std::vector<Link>& links, bool* loop = nullptr) {
  SupersedeChains chains;
  for (const Link& l : links) {
    if (!addSupersedeLink(chains, l.first, l.second)) {
      if (loop != nullptr) *loop = true;
      break;
    }
  }
  Chains out;
  for (const SupersedeChain& c : chains.chains()) out.push_back(c.ids());
  return out;
}

TEST(SupersedeChains, LinksJoinTheFirstFittingChainAtEitherEnd) {
  const struct {
    std::vector<Link> links;
    Chains chains;
  } cases[] = {
      {{{"U1", "U2"}, {"U2", "U3"}}, {{"U1", "U2", "U3"}}},
      {{{"U2", "U3"}, {"U1", "U2"}}, {{"U1", "U2", "U3"}}},
      {{{"U1", "U2"}, {"U1", "U3"}}, {{"U1", "U2"}, {"U1", "U3"}}},
      // Two chains are never merged.
      {{{"A", "B"}, {"C", "D"}, {"B", "C"}}, {{"A", "B", "C"}, {"C", "D"}}},
      // The first chain in creation order that fits takes the link.
      {{{"A", "B"}, {"C", "B"}, {"B", "X"}}, {{"A", "B", "X"}, {"C", "B"}}},
      {{{"A", "B"}, {"C", "D"}, {"D", "A"}}, {{"D", "A", "B"}, {"C", "D"}}},
      // A link whose id starts a chain, or whose superseded id ends one, starts a chain of its own.
      {{{"X", "A"}, {"B", "Y"}, {"B", "A"}}, {{"X", "A"}, {"B", "Y"}, {"B", "A"}}},
      // Chains sharing an end: each link takes the oldest one still ending there.
      {{{"X", "A"}, {"X", "B"}, {"Y", "X"}, {"Z", "X"}, {"W", "X"}, {"A", "P"}, {"A", "Q"}},
       {{"Y", "X", "A", "P"}, {"Z", "X", "B"}, {"W", "X"}, {"A", "Q"}}},
      // The same after the ends another id shared were taken up.
      {{{"X", "A"}, {"X", "B"}, {"Y", "X"}, {"Z", "X"}, {"C", "D"}, {"C", "E"}, {"V", "C"}},
       {{"Y", "X", "A"}, {"Z", "X", "B"}, {"V", "C", "D"}, {"C", "E"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Build(c.links), c.chains) << ::testing::PrintToString(c.links);
}

TEST(SupersedeChains, OnlyALinkClosingOneChainIsALoop) {
  bool loop = false;
  Build({{"U1", "U2"}, {"U2", "U3"}, {"U3", "U1"}}, &loop);
  EXPECT_TRUE(loop);
  loop = false;
  Build({{"A", "A"}}, &loop);
  EXPECT_FALSE(loop);  // a new chain (A, A)
  loop = false;
  // A loop over two chains is not seen.
  Chains chains = Build({{"A", "B"}, {"C", "D"}, {"B", "C"}, {"D", "A"}}, &loop);
  EXPECT_FALSE(loop);
  EXPECT_EQ(chains, (Chains{{"D", "A", "B", "C"}, {"C", "D"}}));
}

TEST(SupersedeChains, InternedIdsKeepTheirNumbersAsTheTableGrows) {
  for (size_t reserved : {size_t{0}, size_t{3000}}) {
    SupersedeChains chains;
    chains.reserve(reserved);
    std::vector<std::string> ids;
    for (int n = 0; n < 3000; ++n) ids.push_back("orx_fw_" + std::to_string(n * 7919 % 100003));
    ids.push_back("");
    for (size_t n = 0; n < ids.size(); ++n) ASSERT_EQ(chains.intern(ids[n]), n) << ids[n];
    EXPECT_EQ(chains.size(), ids.size());
    for (size_t n = 0; n < ids.size(); ++n) {
      EXPECT_EQ(chains.find(ids[n]), n);
      EXPECT_EQ(chains.intern(ids[n]), n);
      EXPECT_EQ(chains.name(static_cast<SupersedeChains::Id>(n)), ids[n]);
    }
    EXPECT_EQ(chains.find("orx_fw_x"), SupersedeChains::kUnknown);
    EXPECT_EQ(chains.find("orx_fw_"), SupersedeChains::kUnknown);
  }
}

}  // namespace
