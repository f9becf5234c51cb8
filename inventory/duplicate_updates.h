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
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory/chunked_storage.h"
#include "inventory/interned_texts.h"

// One update as the duplicate filter sees it: views of its texts, which one
// candidate can take in turn for every update. The id and the driver-file
// entries of a kept candidate must outlive the KeptUpdates that keeps it;
// its category and type are copied.
struct DuplicateCandidate {
  std::string_view id;
  std::string_view category;
  std::string_view type;
  std::vector<std::string_view> driverFiles;   // expanded entries
  std::vector<std::string_view> exceptionIds;  // of the first exception that applies
};

// The test on two updates, without any index.
bool isSameDriver(std::string_view idU, std::span<const std::string_view> filesU, std::string_view idK,
                  std::span<const std::string_view> filesK);
bool isDuplicate(const DuplicateCandidate& u, const DuplicateCandidate& k);

class KeptUpdates {
 public:
  using Handle = std::uint32_t;  // order of keeping: a replacement goes to the end
  static constexpr Handle kNone = ~Handle{0};

  // The first kept update (in keeping order) of u's bucket that u duplicates.
  // Not const: it drops removed updates from the lists it walks.
  Handle findDuplicate(const DuplicateCandidate& u);
  std::string_view id(Handle handle) const { return kept_[handle].id; }
  Handle keep(const DuplicateCandidate& u);
  void remove(Handle handle);

 private:
  static constexpr std::uint32_t kEnd = ~std::uint32_t{0};
  // A list of handles in keeping order, as links in nodes_; removed updates
  // stay in it until a walk meets them.
  struct List {
    std::uint32_t head = kEnd;
    std::uint32_t tail = kEnd;
  };
  struct Node {
    Handle handle;
    std::uint32_t next;
  };
  struct Kept {
    std::string_view id;
    std::span<const std::string_view> files;  // in files_
    std::uint32_t bucket;
    bool alive;
  };
  // Most buckets hold a few updates, which are simply tested in order; a
  // bucket that grows beyond that gets its index. Most packs give each
  // category few updates: a bucket is small, its index apart.
  struct Bucket {
    List all;
    std::uint32_t live = 0;
    std::uint32_t index = kEnd;  // in indexes_
  };
  struct Index {
    List withoutFiles;
    List serviceProcessor;
    List withPatterns;  // a driver name with a pattern position
    // The updates whose ids start with an exception id, made at the first
    // lookup of that id.
    std::vector<std::pair<std::string, List>> byExceptionId;
  };
  static constexpr std::uint32_t kFewUpdates = 8;

  void append(List& list, Handle h);
  // The first handle of the list that is kept; kNone when there is none.
  Handle firstKept(List& list);
  // Calls `visit` on the kept handles in order until it returns true; that handle, or kNone.
  template <class Visit>
  Handle findKept(List& list, Visit visit);
  // The key of a bucket's driver name in names_.
  std::string_view nameKey(std::uint32_t bucket, std::string_view name);
  Handle findIndexed(Bucket& bucket, std::uint32_t number, const DuplicateCandidate& u);
  void addToIndex(Index& index, std::uint32_t number, Handle h);
  // The key of u's bucket in bucketKeys_.
  std::string_view bucketKey(const DuplicateCandidate& u);

  ChunkedVector<Kept> kept_;               // by handle
  RunArena<std::string_view> files_;  // the entries of each kept update
  ChunkedVector<Node> nodes_;
  InternedTexts bucketKeys_;   // category, NUL, type
  ChunkedVector<Bucket> buckets_;  // by the number of the key
  ChunkedVector<Index, 64> indexes_;
  InternedTexts names_;        // bucket number, driver name: by nameKey
  ChunkedVector<List> named_;  // by the number of the name key: the updates with that plain name
  std::string scratch_;        // a key being looked up
};
