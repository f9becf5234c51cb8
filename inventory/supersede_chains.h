#pragma once
// Supersede chains: ordered lists of update ids, the newest first, each id
// superseding the one after it, held in creation order. A link joins the
// first chain (in creation order) that it fits at either end; two chains
// are never merged, and a loop is only seen when a link would close one
// chain on itself. Chains are indexed by their first and last ids, so each
// link costs a lookup, not a walk over all chains.

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// One chain; it grows at both ends. Most chains hold two ids, so it is kept
// as two small vectors rather than a deque with its block per chain.
class SupersedeChain {
 public:
  SupersedeChain(std::string first, std::string second) : back_{std::move(first), std::move(second)} {}
  const std::string& first() const { return front_.empty() ? back_.front() : front_.back(); }
  const std::string& last() const { return back_.empty() ? front_.front() : back_.back(); }
  void pushFront(std::string id) { front_.push_back(std::move(id)); }
  void pushBack(std::string id) { back_.push_back(std::move(id)); }
  // The ids, newest first.
  std::vector<std::string> ids() const;

 private:
  std::vector<std::string> front_;  // ids put in front, the first one last
  std::vector<std::string> back_;
};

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
