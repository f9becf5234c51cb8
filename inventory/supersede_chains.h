#pragma once
// Supersede chains: ordered lists of update ids, the newest first, each id
// superseding the one after it, held in creation order. A link joins the
// first chain (in creation order) that it fits at either end; two chains
// are never merged, and a loop is only seen when a link would close one
// chain on itself. Chains are indexed by their first and last ids, so each
// link costs a lookup, not a walk over all chains.

#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using SupersedeChain = std::deque<std::string>;

class SupersedeChains {
 public:
  // `id` supersedes `superseded`; false when that closes a chain into a loop.
  bool link(const std::string& id, const std::string& superseded);
  const std::vector<SupersedeChain>& chains() const { return chains_; }

 private:
  std::vector<SupersedeChain> chains_;
  std::unordered_map<std::string, std::set<size_t>> byFirst_;
  std::unordered_map<std::string, std::set<size_t>> byLast_;
};

// `id` supersedes `supersededId`: joins or starts a chain; false on a loop.
bool addSupersedeLink(SupersedeChains& chains, const std::string& id,
                      const std::string& supersededId);
