#pragma once
// An instance source for a container that does not change while it is used
// (the comparison step): each class is enumerated once, each property of
// each class read and lower-cased once, each (association, result class)
// indexed in one pass, each associated search built once. Answers equal
// those of DirectInstanceSource in content and order.

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "comparison/associator_index.h"
#include "comparison/instance_source.h"

class CachedInstanceSource : public IInstanceSource {
 public:
  explicit CachedInstanceSource(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace)
      : ns(std::move(nameSpace)) {}
  const InstanceList& Instances(const std::string& className) override;
  const std::vector<SearchCandidate>& PropertyCandidates(const std::string& className,
                                                         const std::string& property) override;
  const std::vector<SearchCandidate>& AssociatedCandidates(const AssociatedSearch& search) override;
  std::optional<std::vector<std::size_t>> ExactCandidates(
      const std::vector<SearchCandidate>& candidates, const std::vector<std::string>& needles) override;
  // For a search of one property through a named association in the
  // in-memory namespace: from the targets whose text is a needle back to
  // the instances linked with them, whose candidates are made alone.
  std::optional<std::vector<SearchCandidate>> ExactAssociatedCandidates(
      const AssociatedSearch& search, const std::vector<std::string>& needles) override;

 private:
  // Positions of the candidates of one list by text and by alternative.
  using TextIndex = std::unordered_map<std::string, std::vector<std::size_t>>;

  AssociatorIndex& Index(const std::string& association, const std::string& resultClass);
  // The positions in Instances(className) by key text: the first of each
  // text, and after each position the next of its text (kNoPosition after
  // the last). Null when an instance is of another namespace.
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
  struct KeyPositions {
    std::unordered_map<std::string, std::size_t> first;
    std::vector<std::size_t> next;
  };
  const KeyPositions* InstancesByKey(const std::string& className);

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  std::map<std::string, InstanceList> instances;
  std::map<std::pair<std::string, std::string>, std::vector<SearchCandidate>> propertyCandidates;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<AssociatorIndex>> indexes;
  using SearchKey = std::tuple<std::string, std::string, std::string, std::vector<std::string>, std::size_t>;
  std::map<SearchKey, std::vector<SearchCandidate>> associatedCandidates;
  std::map<SearchKey, std::vector<SearchCandidate>>::const_iterator lastSearch = associatedCandidates.end();
  // By the address of a candidate list held above (map nodes do not move).
  std::unordered_map<const std::vector<SearchCandidate>*, TextIndex> exactIndexes;
  std::map<std::string, std::unique_ptr<KeyPositions>> instancesByKey;
  // What the last search that went back from its targets used: a template
  // asks the same search for every driver file.
  struct BackSearch {
    AssociatedSearch search;
    const KeyPositions* sourcesByKey;
    AssociatorIndex* index;
    const std::vector<SearchCandidate>* targets;
    std::size_t* asked;  // searches that went back, in backSearches
  };
  std::optional<BackSearch> lastBackSearch;
  // Each way back costs several times what one source adds to the whole
  // list: a search asked for more needles than it has sources makes the list.
  std::map<SearchKey, std::size_t> backSearches;
};
