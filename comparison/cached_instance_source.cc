#include "comparison/cached_instance_source.h"

#include <algorithm>
#include <exception>

#include "platform/zpkcore/cim_inmem_namespace.h"

using NORXZPK20::ICIMInstance;

const InstanceList& CachedInstanceSource::Instances(const std::string& className) {
  auto it = instances.find(className);
  if (it == instances.end()) {
    it = instances.emplace(className, EnumerateClassInstances(ns.get(), className)).first;
  }
  return it->second;
}

const std::vector<SearchCandidate>& CachedInstanceSource::PropertyCandidates(
    const std::string& className, const std::string& property) {
  auto key = std::make_pair(className, property);
  auto it = propertyCandidates.find(key);
  if (it == propertyCandidates.end()) {
    it = propertyCandidates.emplace(key, BuildPropertyCandidates(Instances(className), property)).first;
  }
  return it->second;
}

AssociatorIndex& CachedInstanceSource::Index(const std::string& association,
                                             const std::string& resultClass) {
  auto key = std::make_pair(association, resultClass);
  auto it = indexes.find(key);
  if (it == indexes.end()) {
    it = indexes.emplace(key, std::make_unique<AssociatorIndex>(ns, association, resultClass)).first;
  }
  return *it->second;
}

const std::vector<SearchCandidate>& CachedInstanceSource::AssociatedCandidates(
    const AssociatedSearch& search) {
  // Only the values of several properties are cut: a search of one property
  // gives the same list whatever its cut (the driver names' lengths).
  const std::size_t cut = search.properties.size() > 1 ? search.cut : 0;
  // A template asks the same search for every driver file: the last one
  // is compared field by field, without a key made for it.
  if (lastSearch != associatedCandidates.end()) {
    const SearchKey& last = lastSearch->first;
    if (std::get<4>(last) == cut && std::get<0>(last) == search.className &&
        std::get<1>(last) == search.association && std::get<2>(last) == search.target &&
        std::get<3>(last) == search.properties) {
      return lastSearch->second;
    }
  }
  SearchKey key{search.className, search.association, search.target, search.properties, cut};
  auto it = associatedCandidates.find(key);
  if (it != associatedCandidates.end()) {
    lastSearch = it;
    return it->second;
  }
  const InstanceList& sources = Instances(search.className);
  std::vector<SearchCandidate> built;
  if (search.association.empty()) {
    // Any association class: no index, ask each instance.
    built = BuildAssociatedCandidates(sources, search, [&](const std::shared_ptr<ICIMInstance>& source) {
      return AssociatorsOf(source, "", search.target);
    });
  } else {
    AssociatorIndex& index = Index(search.association, search.target);
    built = BuildAssociatedCandidates(sources, search, [&](const std::shared_ptr<ICIMInstance>& source) {
      return index.Associated(source);
    });
  }
  lastSearch = associatedCandidates.emplace(key, std::move(built)).first;
  return lastSearch->second;
}

std::optional<std::vector<std::size_t>> CachedInstanceSource::ExactCandidates(
    const std::vector<SearchCandidate>& candidates, const std::vector<std::string>& needles) {
  auto it = exactIndexes.find(&candidates);
  if (it == exactIndexes.end()) {
    TextIndex index;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      index[candidates[i].text].push_back(i);
      if (candidates[i].alternative != candidates[i].text) index[candidates[i].alternative].push_back(i);
    }
    it = exactIndexes.emplace(&candidates, std::move(index)).first;
  }
  std::vector<std::size_t> positions;
  for (const std::string& needle : needles) {
    auto found = it->second.find(needle);
    if (found != it->second.end()) positions.insert(positions.end(), found->second.begin(), found->second.end());
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

const CachedInstanceSource::KeyPositions* CachedInstanceSource::InstancesByKey(const std::string& className) {
  auto it = instancesByKey.find(className);
  if (it != instancesByKey.end()) return it->second.get();
  auto positions = std::make_unique<KeyPositions>();
  try {
    const InstanceList& list = Instances(className);
    positions->first.reserve(list.size());
    positions->next.assign(list.size(), kNoPosition);
    // From the last position back, so each text's chain runs in order.
    for (std::size_t i = list.size(); i-- > 0 && positions;) {
      // One of another namespace is asked directly, not through the index.
      if (list[i]->GetNamespace() != ns) {
        positions.reset();
      } else {
        auto [it, added] = positions->first.try_emplace(list[i]->GetReference().GetKeyText(), i);
        if (!added) {
          positions->next[i] = it->second;
          it->second = i;
        }
      }
    }
  } catch (const std::exception&) {
    positions.reset();
  }
  return instancesByKey.emplace(className, std::move(positions)).first->second.get();
}

std::optional<std::vector<SearchCandidate>> CachedInstanceSource::ExactAssociatedCandidates(
    const AssociatedSearch& search, const std::vector<std::string>& needles) {
  for (const std::string& needle : needles) {
    if (needle.empty()) return std::nullopt;  // an unreadable property's text
  }
  const bool same = lastBackSearch && lastBackSearch->search.className == search.className &&
                    lastBackSearch->search.association == search.association &&
                    lastBackSearch->search.target == search.target &&
                    lastBackSearch->search.properties == search.properties;
  if (!same) {
    // What the index finds an end's instance by is the in-memory namespace's
    // own lookup by key text; a target's key text leads back to its links.
    if (search.association.empty() || search.properties.size() != 1 ||
        dynamic_cast<NORXZPK20::TInMemNamespace*>(ns.get()) == nullptr) {
      return std::nullopt;
    }
    const KeyPositions* sourcesByKey = InstancesByKey(search.className);
    if (sourcesByKey == nullptr) return std::nullopt;
    AssociatorIndex* index = &Index(search.association, search.target);
    // A delivered instance is of the target class, in the namespace: one of
    // its instances, whose text is that of the property candidates.
    std::size_t* asked =
        &backSearches[SearchKey{search.className, search.association, search.target, search.properties, 0}];
    lastBackSearch =
        BackSearch{search, sourcesByKey, index, &PropertyCandidates(search.target, search.properties[0]), asked};
  }
  const BackSearch& back = *lastBackSearch;
  if (*back.asked >= back.sourcesByKey->next.size()) return std::nullopt;
  ++*back.asked;
  const std::vector<SearchCandidate>& targets = *back.targets;
  const std::vector<std::size_t> hits = *ExactCandidates(targets, needles);
  // The sources linked with a target, by position, each with its key text.
  std::vector<std::pair<std::size_t, const std::string*>> sources;
  try {
    for (std::size_t hit : hits) {
      for (const std::string* key : back.index->PartnerKeys(targets[hit].instance->GetReference().GetKeyText())) {
        auto found = back.sourcesByKey->first.find(*key);
        if (found == back.sourcesByKey->first.end()) continue;
        for (std::size_t at = found->second; at != kNoPosition; at = back.sourcesByKey->next[at]) {
          sources.emplace_back(at, &found->first);
        }
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  // Each source's candidates as the whole list has them.
  const InstanceList& all = Instances(search.className);
  std::vector<SearchCandidate> result;
  for (const auto& [position, key] : sources) {
    InstanceList found;
    try {
      found = back.index->Associated(all[position], *key);
    } catch (const std::exception&) {
      continue;  // as in the whole list
    }
    for (auto& instance : found) result.push_back(MakeAssociatedCandidate(std::move(instance), search));
  }
  return result;
}
