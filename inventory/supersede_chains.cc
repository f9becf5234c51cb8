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
  for (Id id : members()) ids.emplace_back(owner_->name(id));
  return ids;
}

namespace {

std::uint32_t hashOf(std::string_view id) { return static_cast<std::uint32_t>(std::hash<std::string_view>()(id)); }

// The slots for `count` ids: a power of two of which they fill at most 3/4.
size_t slotsFor(size_t count) {
  size_t size = 64;
  while (4 * count > 3 * size) size *= 2;
  return size;
}

}  // namespace

size_t SupersedeChains::slotOf(std::string_view id, std::uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.number == kUnknown || (slot.hash == hash && name(slot.number) == id)) return i;
  }
}

void SupersedeChains::rehash(size_t size) {
  std::vector<Slot> old(size);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kUnknown) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].number != kUnknown) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void SupersedeChains::reserve(size_t count) {
  // Update ids run to about 30 characters.
  text_.reserve(32 * count);
  ends_.reserve(count);
  if (slotsFor(count) > slots_.size()) rehash(slotsFor(count));
}

SupersedeChains::Id SupersedeChains::intern(std::string_view id) {
  if (4 * (ends_.size() + 1) > 3 * slots_.size()) rehash(slots_.empty() ? 64 : 2 * slots_.size());
  const std::uint32_t hash = hashOf(id);
  Slot& slot = slots_[slotOf(id, hash)];
  if (slot.number != kUnknown) return slot.number;
  slot = {hash, static_cast<Id>(ends_.size())};
  text_.append(id);
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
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
    chains_.emplace_back(this, id, superseded);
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

bool addSupersedeLink(SupersedeChains& chains, std::string_view id, std::string_view supersededId) {
  return chains.link(id, supersededId);
}
