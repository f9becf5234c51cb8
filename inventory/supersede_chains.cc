/*
 * Builds supersede chains over interned ids. link picks the oldest chain it fits using two Ends
 * indexes: byLast_ for chains ending at the newer id, and byFirst_ for chains starting at the
 * superseded one. It keeps both indexes in step as a chain end moves. A chain's number is its
 * position in chains_, so the smallest number is the oldest chain.
 */
#include "inventory/supersede_chains.h"

#include <algorithm>
#include <functional>
#include <iterator>

std::vector<SupersedeChain::Id> SupersedeChain::members() const {
  std::vector<Id> ids;
  members(ids);
  return ids;
}

void SupersedeChain::members(std::vector<Id>& ids) const {
  // front_ holds the ids put in front with the newest last, so it is read backwards; a chain begun
  // as (U2, U3) with U1 put in front gives U1, U2, U3.
  ids.assign(front_.rbegin(), front_.rend());
  ids.insert(ids.end(), std::begin(pair_), std::end(pair_));
  ids.insert(ids.end(), back_.begin(), back_.end());
}

std::vector<std::string> SupersedeChain::ids() const {
  std::vector<std::string> ids;
  for (Id id : members()) ids.emplace_back(owner_->name(id));
  return ids;
}

void SupersedeChains::reserve(size_t count) {
  // Update ids run to about 30 characters.
  ids_.reserve(count, 32);
}

size_t SupersedeChains::Ends::top(Id id) const {
  if (id >= endOf_.size() || endOf_[id] == kNoEnd) return kNone;
  // A clear kHeap bit means the value is the one chain index itself; the heaps are min-heaps under
  // std::greater, so front() is the oldest chain.
  if ((endOf_[id] & kHeap) == 0) return endOf_[id];
  return heaps_[endOf_[id] & ~kHeap].front();
}

void SupersedeChains::Ends::push(Id id, size_t chain) {
  if (id >= endOf_.size()) endOf_.resize(std::max<size_t>(id + 1, 2 * endOf_.size()), kNoEnd);
  std::uint32_t& end = endOf_[id];
  if (end == kNoEnd) {
    end = static_cast<std::uint32_t>(chain);
    return;
  }
  if ((end & kHeap) == 0) {
    // A second chain: the id's chains move into a heap.
    std::uint32_t heap;
    if (unused_.empty()) {
      heap = static_cast<std::uint32_t>(heaps_.size());
      heaps_.emplace_back();
    } else {
      heap = unused_.back();
      unused_.pop_back();
    }
    // The id's existing single chain moves in first; a one-element vector is already a valid heap,
    // so it needs no push_heap.
    heaps_[heap].push_back(end);
    end = heap | kHeap;
  }
  std::vector<std::uint32_t>& heap = heaps_[end & ~kHeap];
  heap.push_back(static_cast<std::uint32_t>(chain));
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
}

void SupersedeChains::Ends::pop(Id id) {
  std::uint32_t& end = endOf_[id];
  if ((end & kHeap) == 0) {
    end = kNoEnd;
    return;
  }
  std::vector<std::uint32_t>& heap = heaps_[end & ~kHeap];
  std::pop_heap(heap.begin(), heap.end(), std::greater<>());
  heap.pop_back();
  if (heap.empty()) {
    unused_.push_back(end & ~kHeap);
    end = kNoEnd;
  }
}

bool SupersedeChains::link(Id id, Id superseded) {
  // The chain taken is the top of the heap it was found in, so moving its
  // end is a pop there and a push at the new end.
  size_t chain = std::min(byLast_.top(id), byFirst_.top(superseded));
  // kNone is the largest size_t, so min picks whichever index exists, and two misses start a new
  // chain (id, superseded) indexed at both of its ends.
  if (chain == kNone) {
    chains_.emplace_back(this, id, superseded);
    byFirst_.push(id, chains_.size() - 1);
    byLast_.push(superseded, chains_.size() - 1);
    return true;
  }
  SupersedeChain& c = chains_[chain];
  // With chain U1, U2, U3 and link (U3, U1), the chain ends at U3 and starts at U1, so appending
  // would close a loop and nothing changes.
  if (c.last() == id && c.first() == superseded) return false;
  if (c.last() == id) {
    c.pushBack(superseded);
    byLast_.pop(id);
    byLast_.push(superseded, chain);
  } else {
    c.pushFront(id);
    byFirst_.pop(superseded);
    byFirst_.push(id, chain);
  }
  return true;
}

bool addSupersedeLink(SupersedeChains& chains, std::string_view id, std::string_view supersededId) {
  return chains.link(id, supersededId);
}
