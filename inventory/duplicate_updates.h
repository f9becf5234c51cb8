#pragma once
// The updates kept so far by the duplicate filter, bucketed by category and
// type and indexed by what makes two of them duplicates, so that finding the
// duplicate of a new update does not walk every kept one.
//
// Two updates of one bucket are duplicates when, for the newer one u and a
// kept one k: u has exception ids (the exceptions file) and the first of
// them that is a prefix of u's id is a prefix of k's id too; or, without
// exception ids, both ids start with the service-processor prefix, or
// either has no driver-file entries, or some of their driver names match.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// One update as the duplicate filter sees it, read from its instance once.
struct DuplicateCandidate {
  std::string id;
  std::string category;
  std::string type;
  std::vector<std::string> driverFiles;   // expanded entries
  std::vector<std::string> exceptionIds;  // of the first exception that applies
};

// The test on two updates, without any index.
bool isSameDriver(const std::string& idU, const std::vector<std::string>& filesU,
                  const std::string& idK, const std::vector<std::string>& filesK);
bool isDuplicate(const DuplicateCandidate& u, const DuplicateCandidate& k);

class KeptUpdates {
 public:
  using Handle = std::uint64_t;  // order of keeping: a replacement goes to the end
  static constexpr Handle kNone = ~Handle{0};

  // Without exception ids in the run the ids need no index.
  explicit KeptUpdates(bool indexIds = true) : indexIds_(indexIds) {}

  // The first kept update (in keeping order) of u's bucket that u duplicates.
  Handle findDuplicate(const DuplicateCandidate& u) const;
  // Valid until the next keep.
  const DuplicateCandidate& get(Handle handle) const { return *kept_.at(handle); }
  Handle keep(DuplicateCandidate u);
  void remove(Handle handle);

 private:
  // Handles only grow, so lists that are only appended to stay sorted.
  using Handles = std::vector<Handle>;
  struct Index {
    std::set<Handle> all;
    std::set<Handle> withoutFiles;
    std::set<Handle> serviceProcessor;
    std::set<Handle> withPatterns;  // a driver name with a pattern position
    std::unordered_map<std::string, Handles> byPlainName;
    std::map<std::string, Handles> byId;  // ordered, for prefix ranges
  };
  // Most buckets hold a few updates, which are simply tested in order; a
  // bucket that grows beyond that gets its index.
  struct Bucket {
    std::vector<Handle> few;
    std::unique_ptr<Index> index;
  };
  static constexpr size_t kFewUpdates = 8;

  static std::string bucketKey(const DuplicateCandidate& u);
  Handle findIndexed(const Index& index, const DuplicateCandidate& u) const;
  void addToIndex(Index& index, Handle h, const DuplicateCandidate& u) const;
  std::unordered_map<std::string, Bucket> buckets_;
  std::vector<std::optional<DuplicateCandidate>> kept_;  // by handle; empty once removed
  Handle next_ = 0;
  bool indexIds_;
};
