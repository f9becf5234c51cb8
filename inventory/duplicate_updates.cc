/*
 * Decides whether a new update duplicates a kept one, and keeps the kept updates in per-bucket
 * linked lists so that the earliest duplicate is found without testing each one. Handles grow in
 * keeping order, so the smallest matching handle is the earliest, and std::min merges candidates
 * from several lists, with kNone as the largest value. Removal only clears a flag; findKept
 * unlinks dead nodes as it walks any list. A bucket that passes kFewUpdates live updates gets an
 * Index, which keep then extends for each new update.
 */
#include "inventory/duplicate_updates.h"

#include <algorithm>

#include "inventory/driver_file_entries.h"
#include "inventory/update_exceptions.h"

namespace {

// Updates of the service-processor adapter replace one another whatever
// their driver files say.
constexpr std::string_view kServiceProcessorPrefix = "orx_svc_murl2_hlp";

bool isServiceProcessor(std::string_view id) { return id.starts_with(kServiceProcessorPrefix); }

bool hasPattern(std::span<const std::string_view> files) {
  return std::any_of(files.begin(), files.end(),
                     [](std::string_view f) { return !isPlainDriverName(getDriverName(f)); });
}

}  // namespace

bool isSameDriver(std::string_view idU, std::span<const std::string_view> filesU, std::string_view idK,
                  std::span<const std::string_view> filesK) {
  if (isServiceProcessor(idU) && isServiceProcessor(idK)) return true;
  if (filesU.empty() || filesK.empty()) return true;
  return driverFilesOverlap(filesU, filesK);
}

namespace {

bool duplicates(const DuplicateCandidate& u, std::string_view idK, std::span<const std::string_view> filesK) {
  if (!u.exceptionIds.empty()) return sameExceptionPrefix(u.id, idK, u.exceptionIds);
  return isSameDriver(u.id, u.driverFiles, idK, filesK);
}

}  // namespace

bool isDuplicate(const DuplicateCandidate& u, const DuplicateCandidate& k) {
  return duplicates(u, k.id, k.driverFiles);
}

void KeptUpdates::append(List& list, Handle h) {
  // Nodes are never freed; a list only unlinks them, so nodes_ grows with every append.
  const std::uint32_t node = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({h, kEnd});
  if (list.tail == kEnd) {
    list.head = node;
  } else {
    nodes_[list.tail].next = node;
  }
  list.tail = node;
}

KeptUpdates::Handle KeptUpdates::firstKept(List& list) {
  return findKept(list, [](Handle) { return true; });
}

template <class Visit>
KeptUpdates::Handle KeptUpdates::findKept(List& list, Visit visit) {
  std::uint32_t previous = kEnd;
  for (std::uint32_t node = list.head; node != kEnd;) {
    // The node is copied so that its next link survives unlinking it.
    const Node n = nodes_[node];
    if (!kept_[n.handle].alive) {  // unlinked, so that no later walk meets it
      if (previous == kEnd) {
        list.head = n.next;
      } else {
        nodes_[previous].next = n.next;
      }
      // Dropping the last node pulls the tail back to the last live one, or to kEnd when the list
      // empties.
      if (list.tail == node) list.tail = previous;
    } else {
      if (visit(n.handle)) return n.handle;
      previous = node;
    }
    node = n.next;
  }
  return kNone;
}

std::string_view KeptUpdates::nameKey(std::uint32_t bucket, std::string_view name) {
  // The bucket number's raw bytes come first at a fixed width, so one name in two buckets gets two
  // keys.
  scratch_.assign(reinterpret_cast<const char*>(&bucket), sizeof bucket);
  scratch_.append(name);
  // The view points into scratch_ and lasts only until the next key is built.
  return scratch_;
}

std::string_view KeptUpdates::bucketKey(const DuplicateCandidate& u) {
  scratch_.assign(u.category);
  // The separator keeps category "ab" with type "c" apart from category "a" with type "bc".
  scratch_.push_back('\0');  // XML text holds no NUL
  scratch_.append(u.type);
  return scratch_;
}

KeptUpdates::Handle KeptUpdates::findDuplicate(const DuplicateCandidate& u) {
  const std::uint32_t number = bucketKeys_.find(bucketKey(u));
  if (number == InternedTexts::kUnknown) return kNone;
  Bucket& bucket = buckets_[number];
  if (bucket.index != kEnd) return findIndexed(bucket, number, u);
  return findKept(bucket.all, [&](Handle h) { return duplicates(u, kept_[h].id, kept_[h].files); });
}

KeptUpdates::Handle KeptUpdates::findIndexed(Bucket& bucket, std::uint32_t number, const DuplicateCandidate& u) {
  Index& index = indexes_[bucket.index];
  if (!u.exceptionIds.empty()) {
    auto prefix = std::find_if(u.exceptionIds.begin(), u.exceptionIds.end(),
                               [&u](std::string_view p) { return u.id.starts_with(p); });
    if (prefix == u.exceptionIds.end()) return kNone;
    auto withPrefix = std::find_if(index.byExceptionId.begin(), index.byExceptionId.end(),
                                   [&](const auto& entry) { return entry.first == *prefix; });
    // The list for this prefix is built once from the bucket's live updates; addToIndex then
    // appends each later keep whose id has the prefix.
    if (withPrefix == index.byExceptionId.end()) {
      List list;
      findKept(bucket.all, [&](Handle h) {
        if (kept_[h].id.starts_with(*prefix)) append(list, h);
        return false;
      });
      index.byExceptionId.emplace_back(std::string(*prefix), list);
      withPrefix = index.byExceptionId.end() - 1;
    }
    return firstKept(withPrefix->second);
  }
  // Without driver files u duplicates every kept update of the bucket, so the first live one wins.
  if (u.driverFiles.empty()) return firstKept(bucket.all);
  // A kept update without files duplicates any u, so the earliest of them is a first bound.
  Handle best = firstKept(index.withoutFiles);
  if (isServiceProcessor(u.id)) best = std::min(best, firstKept(index.serviceProcessor));
  bool patterned = false;
  for (std::string_view entry : u.driverFiles) {
    std::string_view name = getDriverName(entry);
    if (!isPlainDriverName(name)) {
      patterned = true;
      continue;
    }
    const InternedTexts::Id named = names_.find(nameKey(number, name));
    // A plain name matches only an equal plain name, listed here, or a pattern, which is covered
    // by the walk below.
    if (named != InternedTexts::kUnknown) best = std::min(best, firstKept(named_[named]));
  }
  // Pattern positions match more than equal names: those pairs are tested
  // one by one, earliest first, and only before the best match found so far.
  Handle patternMatch = findKept(patterned ? bucket.all : index.withPatterns, [&](Handle h) {
    // Reaching a handle at or past best stops the walk; that handle is then not below best, and
    // min keeps best. A patterned name in u can match any plain name, so in that case the whole
    // bucket is walked.
    return h >= best || driverFilesOverlap(u.driverFiles, kept_[h].files);
  });
  return std::min(best, patternMatch);
}

void KeptUpdates::addToIndex(Index& index, std::uint32_t number, Handle h) {
  const std::span<const std::string_view> files = kept_[h].files;
  const std::string_view id = kept_[h].id;
  if (files.empty()) append(index.withoutFiles, h);
  if (isServiceProcessor(id)) append(index.serviceProcessor, h);
  if (hasPattern(files)) append(index.withPatterns, h);
  for (std::string_view entry : files) {
    std::string_view name = getDriverName(entry);
    if (!isPlainDriverName(name)) continue;
    const InternedTexts::Id named = names_.intern(nameKey(number, name));
    if (named == named_.size()) named_.push_back({});
    List& list = named_[named];
    // h is the newest handle, so it can only be in this list as its tail, put there by an earlier
    // entry with the same name.
    if (list.tail == kEnd || nodes_[list.tail].handle != h) append(list, h);
  }
  for (auto& [prefix, list] : index.byExceptionId) {
    if (id.starts_with(prefix)) append(list, h);
  }
}

KeptUpdates::Handle KeptUpdates::keep(const DuplicateCandidate& u) {
  const Handle h = static_cast<Handle>(kept_.size());
  const std::uint32_t number = bucketKeys_.intern(bucketKey(u));
  // A new key's number equals the bucket count, so its bucket is added at that number.
  if (number == buckets_.size()) buckets_.push_back({});
  kept_.push_back({u.id, files_.copy(u.driverFiles), number, true});
  Bucket& bucket = buckets_[number];
  append(bucket.all, h);
  ++bucket.live;
  if (bucket.index != kEnd) {
    addToIndex(indexes_[bucket.index], number, h);
  } else if (bucket.live > kFewUpdates) {
    bucket.index = static_cast<std::uint32_t>(indexes_.size());
    Index& index = indexes_.push_back({});
    findKept(bucket.all, [&](Handle earlier) {
      addToIndex(index, number, earlier);
      return false;
    });
  }
  return h;
}

void KeptUpdates::remove(Handle h) {
  // Unknown or already removed handles are ignored, so live stays a count of alive updates.
  if (h >= kept_.size() || !kept_[h].alive) return;
  kept_[h].alive = false;
  --buckets_[kept_[h].bucket].live;
}
