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
    for (std::size_t i = 0; i < list.size() && positions; ++i) {
      // One of another namespace is asked directly, not through the index.
      if (list[i]->GetNamespace() != ns) {
        positions.reset();
      } else {
        (*positions)[list[i]->GetReference().GetKeyText()].push_back(i);
      }
    }
  } catch (const std::exception&) {
    positions.reset();
  }
  return instancesByKey.emplace(className, std::move(positions)).first->second.get();
}

std::optional<std::vector<SearchCandidate>> CachedInstanceSource::ExactAssociatedCandidates(
    const AssociatedSearch& search, const std::vector<std::string>& needles) {
  // What the index finds an end's instance by is the in-memory namespace's
  // own lookup by key text; a target's key text leads back to its links.
  if (search.association.empty() || search.properties.size() != 1 ||
      dynamic_cast<NORXZPK20::TInMemNamespace*>(ns.get()) == nullptr) {
    return std::nullopt;
  }
  for (const std::string& needle : needles) {
    if (needle.empty()) return std::nullopt;  // an unreadable property's text
  }
  const KeyPositions* sourcesByKey = InstancesByKey(search.className);
  if (sourcesByKey == nullptr) return std::nullopt;
  AssociatorIndex& index = Index(search.association, search.target);
  // A delivered instance is of the target class, in the namespace: one of
  // its instances, whose text is that of the property candidates.
  const std::vector<SearchCandidate>& targets = PropertyCandidates(search.target, search.properties[0]);
  const std::vector<std::size_t> hits = *ExactCandidates(targets, needles);
  std::vector<std::size_t> sources;
  try {
    for (std::size_t hit : hits) {
      for (const std::string* key : index.PartnerKeys(targets[hit].instance->GetReference().GetKeyText())) {
        auto found = sourcesByKey->find(*key);
        if (found != sourcesByKey->end()) sources.insert(sources.end(), found->second.begin(), found->second.end());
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
  for (std::size_t position : sources) {
    InstanceList found;
    try {
      found = index.Associated(all[position]);
    } catch (const std::exception&) {
      continue;  // as in the whole list
    }
    for (auto& instance : found) result.push_back(MakeAssociatedCandidate(std::move(instance), search));
  }
  return result;
}
