#pragma once
// Supersede chains: ordered lists of update ids, the newest first, each id
// superseding the one after it, held in creation order. A link joins the
// first chain (in creation order) that it fits at either end; two chains
// are never merged, and a loop is only seen when a link would close one
// chain on itself. Ids are interned once: chains hold their small numbers,
// so a link copies no string, and the chains are indexed by their first and
// last ids, so a link costs a lookup, not a walk over all chains.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/interned_texts.h"

class SupersedeChains;

// One chain; it grows at both ends. Most chains hold two ids: those two lie
// in the chain itself, and the ids put in front of or behind them in two
// vectors, rather than a deque with its block per chain. It names its ids
// through the chains it belongs to.
class SupersedeChain {
 public:
  using Id = std::uint32_t;

  SupersedeChain(const SupersedeChains* owner, Id first, Id second) : owner_(owner), pair_{first, second} {}
  Id first() const { return front_.empty() ? pair_[0] : front_.back(); }
  Id last() const { return back_.empty() ? pair_[1] : back_.back(); }
  void pushFront(Id id) { front_.push_back(id); }
  void pushBack(Id id) { back_.push_back(id); }
  // The interned ids, newest first.
  std::vector<Id> members() const;
  // The same into `ids`, which it replaces, so a walk over many chains reuses one vector.
  void members(std::vector<Id>& ids) const;
  // The ids, newest first.
  std::vector<std::string> ids() const;

 private:
  const SupersedeChains* owner_;
  Id pair_[2];             // the two ids the chain began with
  std::vector<Id> front_;  // ids put in front, the first one last
  std::vector<Id> back_;   // ids put behind, the last one last
};

class SupersedeChains {
 public:
  using Id = SupersedeChain::Id;
  static constexpr Id kUnknown = InternedTexts::kUnknown;

  SupersedeChains() = default;
  SupersedeChains(const SupersedeChains&) = delete;
  SupersedeChains& operator=(const SupersedeChains&) = delete;

  // The number of `id`, given at its first sight; numbers count up from 0.
  Id intern(std::string_view id) { return ids_.intern(id); }
  // The number of an id interned before; kUnknown for one never seen.
  Id find(std::string_view id) const { return ids_.find(id); }
  // The text of a number; valid until the next intern.
  std::string_view name(Id id) const { return ids_.text(id); }
  // How many ids have been interned.
  size_t size() const { return ids_.size(); }
  // Room for `count` ids, so that interning them does not grow the table.
  void reserve(size_t count);

  // `id` supersedes `superseded`; false when that closes a chain into a loop.
  bool link(Id id, Id superseded);
  bool link(std::string_view id, std::string_view superseded) { return link(intern(id), intern(superseded)); }
  const std::vector<SupersedeChain>& chains() const { return chains_; }

 private:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();

  // The chains that begin (or end) with each id, as a min-heap per id: a
  // link takes the top, the first chain in creation order. Most ids end one
  // chain at most: an id's only chain is kept with the id itself, and only
  // an id that ends several has a heap; emptied heaps are reused.
  class Ends {
   public:
    size_t top(Id id) const;
    void push(Id id, size_t chain);
    void pop(Id id);

   private:
    // Per id: kNoEnd, the one chain it ends, or kHeap plus its heap in heaps_.
    static constexpr std::uint32_t kNoEnd = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kHeap = std::uint32_t{1} << 31;
    std::vector<std::uint32_t> endOf_;
    std::vector<std::vector<std::uint32_t>> heaps_;
    std::vector<std::uint32_t> unused_;  // emptied heaps
  };

  InternedTexts ids_;
  std::vector<SupersedeChain> chains_;
  Ends byFirst_;
  Ends byLast_;
};

// `id` supersedes `supersededId`: joins or starts a chain; false on a loop.
bool addSupersedeLink(SupersedeChains& chains, std::string_view id, std::string_view supersededId);
