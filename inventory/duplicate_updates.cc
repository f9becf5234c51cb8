#include "inventory/duplicate_updates.h"

#include <algorithm>

#include "inventory/driver_file_entries.h"
#include "inventory/update_exceptions.h"

namespace {

// Updates of the service-processor adapter replace one another whatever
// their driver files say.
const char kServiceProcessorPrefix[] = "orx_svc_murl2_hlp";

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isServiceProcessor(const std::string& id) { return startsWith(id, kServiceProcessorPrefix); }

bool hasPattern(const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const std::string& f) { return !isPlainDriverName(getDriverName(f)); });
}

void consider(const std::set<KeptUpdates::Handle>& set, KeptUpdates::Handle& best) {
  if (!set.empty()) best = std::min(best, *set.begin());
}

void consider(const std::vector<KeptUpdates::Handle>& sorted, KeptUpdates::Handle& best) {
  if (!sorted.empty()) best = std::min(best, sorted.front());
}

void eraseHandle(std::vector<KeptUpdates::Handle>& sorted, KeptUpdates::Handle h) {
  auto at = std::lower_bound(sorted.begin(), sorted.end(), h);
  if (at != sorted.end() && *at == h) sorted.erase(at);
}

}  // namespace

bool isSameDriver(const std::string& idU, const std::vector<std::string>& filesU,
                  const std::string& idK, const std::vector<std::string>& filesK) {
  if (isServiceProcessor(idU) && isServiceProcessor(idK)) return true;
  if (filesU.empty() || filesK.empty()) return true;
  return driverFilesOverlap(filesU, filesK);
}

bool isDuplicate(const DuplicateCandidate& u, const DuplicateCandidate& k) {
  if (!u.exceptionIds.empty()) return sameExceptionPrefix(u.id, k.id, u.exceptionIds);
  return isSameDriver(u.id, u.driverFiles, k.id, k.driverFiles);
}

std::string KeptUpdates::bucketKey(const DuplicateCandidate& u) {
  std::string key = u.category;
  key.push_back('\0');  // XML text holds no NUL
  return key + u.type;
}

KeptUpdates::Handle KeptUpdates::findDuplicate(const DuplicateCandidate& u) const {
  auto bucket = buckets_.find(bucketKey(u));
  if (bucket == buckets_.end()) return kNone;
  if (bucket->second.index) return findIndexed(*bucket->second.index, u);
  for (Handle h : bucket->second.few) {
    if (isDuplicate(u, *kept_.at(h))) return h;
  }
  return kNone;
}

KeptUpdates::Handle KeptUpdates::findIndexed(const Index& index, const DuplicateCandidate& u) const {
  if (index.all.empty()) return kNone;
  Handle best = kNone;
  if (!u.exceptionIds.empty()) {
    auto prefix = std::find_if(u.exceptionIds.begin(), u.exceptionIds.end(),
                               [&u](const std::string& p) { return startsWith(u.id, p); });
    if (prefix == u.exceptionIds.end()) return kNone;
    if (!indexIds_) {
      for (Handle h : index.all) {
        if (isDuplicate(u, *kept_.at(h))) return h;
      }
      return kNone;
    }
    for (auto it = index.byId.lower_bound(*prefix);
         it != index.byId.end() && startsWith(it->first, *prefix); ++it) {
      consider(it->second, best);
    }
    return best;
  }
  if (u.driverFiles.empty()) return *index.all.begin();
  consider(index.withoutFiles, best);
  if (isServiceProcessor(u.id)) consider(index.serviceProcessor, best);
  bool patterned = false;
  for (const std::string& entry : u.driverFiles) {
    std::string name = getDriverName(entry);
    if (!isPlainDriverName(name)) {
      patterned = true;
      continue;
    }
    auto named = index.byPlainName.find(name);
    if (named != index.byPlainName.end()) consider(named->second, best);
  }
  // Pattern positions match more than equal names: those pairs are tested
  // one by one, earliest first, and only before the best match found so far.
  const std::set<Handle>& patternCandidates = patterned ? index.all : index.withPatterns;
  for (Handle h : patternCandidates) {
    if (h >= best) break;
    if (driverFilesOverlap(u.driverFiles, kept_.at(h)->driverFiles)) {
      best = h;
      break;
    }
  }
  return best;
}

void KeptUpdates::addToIndex(Index& index, Handle h, const DuplicateCandidate& u) const {
  index.all.insert(h);
  if (u.driverFiles.empty()) index.withoutFiles.insert(h);
  if (isServiceProcessor(u.id)) index.serviceProcessor.insert(h);
  if (hasPattern(u.driverFiles)) index.withPatterns.insert(h);
  for (const std::string& entry : u.driverFiles) {
    std::string name = getDriverName(entry);
    if (!isPlainDriverName(name)) continue;
    Handles& named = index.byPlainName[name];
    if (named.empty() || named.back() != h) named.push_back(h);
  }
  if (indexIds_) index.byId[u.id].push_back(h);
}

KeptUpdates::Handle KeptUpdates::keep(DuplicateCandidate u) {
  Handle h = next_++;
  Bucket& bucket = buckets_[bucketKey(u)];
  if (!bucket.index && bucket.few.size() < kFewUpdates) {
    bucket.few.push_back(h);
  } else {
    if (!bucket.index) {
      bucket.index = std::make_unique<Index>();
      for (Handle earlier : bucket.few) addToIndex(*bucket.index, earlier, *kept_.at(earlier));
      bucket.few.clear();
    }
    addToIndex(*bucket.index, h, u);
  }
  kept_.emplace_back(std::move(u));
  return h;
}

void KeptUpdates::remove(Handle h) {
  if (h >= kept_.size() || !kept_[h]) return;
  const DuplicateCandidate& u = *kept_[h];
  Bucket& bucket = buckets_[bucketKey(u)];
  if (!bucket.index) {
    auto at = std::find(bucket.few.begin(), bucket.few.end(), h);
    if (at != bucket.few.end()) bucket.few.erase(at);
  } else {
    Index& index = *bucket.index;
    index.all.erase(h);
    index.withoutFiles.erase(h);
    index.serviceProcessor.erase(h);
    index.withPatterns.erase(h);
    for (const std::string& entry : u.driverFiles) {
      auto named = index.byPlainName.find(getDriverName(entry));
      if (named != index.byPlainName.end()) eraseHandle(named->second, h);
    }
    auto byId = index.byId.find(u.id);
    if (byId != index.byId.end()) eraseHandle(byId->second, h);
  }
  kept_[h].reset();
}
