#include "inventory/supersede_chains.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

size_t firstChain(const std::unordered_map<std::string, std::set<size_t>>& index,
                  const std::string& id) {
  auto it = index.find(id);
  return it == index.end() || it->second.empty() ? kNone : *it->second.begin();
}

void move(std::unordered_map<std::string, std::set<size_t>>& index, const std::string& from,
          const std::string& to, size_t chain) {
  index[from].erase(chain);
  index[to].insert(chain);
}

}  // namespace

std::vector<std::string> SupersedeChain::ids() const {
  std::vector<std::string> ids(front_.rbegin(), front_.rend());
  ids.insert(ids.end(), back_.begin(), back_.end());
  return ids;
}

bool SupersedeChains::link(const std::string& id, const std::string& superseded) {
  size_t chain = std::min(firstChain(byLast_, id), firstChain(byFirst_, superseded));
  if (chain == kNone) {
    chains_.emplace_back(id, superseded);
    byFirst_[id].insert(chains_.size() - 1);
    byLast_[superseded].insert(chains_.size() - 1);
    return true;
  }
  SupersedeChain& c = chains_[chain];
  if (c.last() == id && c.first() == superseded) return false;
  if (c.last() == id) {
    c.pushBack(superseded);
    move(byLast_, id, superseded, chain);
  } else {
    c.pushFront(id);
    move(byFirst_, superseded, id, chain);
  }
  return true;
}

bool addSupersedeLink(SupersedeChains& chains, const std::string& id,
                      const std::string& supersededId) {
  return chains.link(id, supersededId);
}
