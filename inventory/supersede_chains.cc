#include "inventory/supersede_chains.h"

#include <algorithm>
#include <functional>

std::vector<SupersedeChain::Id> SupersedeChain::members() const {
  std::vector<Id> ids;
  members(ids);
  return ids;
}

void SupersedeChain::members(std::vector<Id>& ids) const {
  ids.assign(front_.rbegin(), front_.rend());
  ids.insert(ids.end(), back_.begin(), back_.end());
}

std::vector<std::string> SupersedeChain::ids() const {
  std::vector<std::string> ids;
  for (Id id : members()) ids.push_back((*names_)[id]);
  return ids;
}

namespace {

std::uint32_t hashOf(std::string_view id) { return static_cast<std::uint32_t>(std::hash<std::string_view>()(id)); }

}  // namespace

size_t SupersedeChains::slotOf(std::string_view id, std::uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.number == kUnknown || (slot.hash == hash && names_[slot.number] == id)) return i;
  }
}

void SupersedeChains::grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.number != kUnknown) slots_[slotOf(names_[slot.number], slot.hash)] = slot;
  }
}

SupersedeChains::Id SupersedeChains::intern(std::string id) {
  if (2 * (names_.size() + 1) > slots_.size()) grow();
  const std::uint32_t hash = hashOf(id);
  Slot& slot = slots_[slotOf(id, hash)];
  if (slot.number != kUnknown) return slot.number;
  slot = {hash, static_cast<Id>(names_.size())};
  names_.push_back(std::move(id));
  return slot.number;
}

SupersedeChains::Id SupersedeChains::find(std::string_view id) const {
  if (slots_.empty()) return kUnknown;
  return slots_[slotOf(id, hashOf(id))].number;
}

size_t SupersedeChains::Ends::top(Id id) const {
  if (id >= heapOf_.size() || heapOf_[id] == kNoHeap) return kNone;
  return heaps_[heapOf_[id]].front();
}

void SupersedeChains::Ends::push(Id id, size_t chain) {
  if (id >= heapOf_.size()) heapOf_.resize(std::max<size_t>(id + 1, 2 * heapOf_.size()), kNoHeap);
  if (heapOf_[id] == kNoHeap) {
    if (unused_.empty()) {
      heapOf_[id] = static_cast<std::uint32_t>(heaps_.size());
      heaps_.emplace_back();
    } else {
      heapOf_[id] = unused_.back();
      unused_.pop_back();
    }
  }
  std::vector<std::uint32_t>& heap = heaps_[heapOf_[id]];
  heap.push_back(static_cast<std::uint32_t>(chain));
  std::push_heap(heap.begin(), heap.end(), std::greater<>());
}

void SupersedeChains::Ends::pop(Id id) {
  std::vector<std::uint32_t>& heap = heaps_[heapOf_[id]];
  std::pop_heap(heap.begin(), heap.end(), std::greater<>());
  heap.pop_back();
  if (heap.empty()) {
    unused_.push_back(heapOf_[id]);
    heapOf_[id] = kNoHeap;
  }
}

bool SupersedeChains::link(Id id, Id superseded) {
  // The chain taken is the top of the heap it was found in, so moving its
  // end is a pop there and a push at the new end.
  size_t chain = std::min(byLast_.top(id), byFirst_.top(superseded));
  if (chain == kNone) {
    chains_.emplace_back(&names_, id, superseded);
    byFirst_.push(id, chains_.size() - 1);
    byLast_.push(superseded, chains_.size() - 1);
    return true;
  }
  SupersedeChain& c = chains_[chain];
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

bool addSupersedeLink(SupersedeChains& chains, const std::string& id,
                      const std::string& supersededId) {
  return chains.link(id, supersededId);
}
