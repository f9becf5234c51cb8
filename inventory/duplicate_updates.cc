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

const KeptUpdates::Bucket* KeptUpdates::findBucket(const DuplicateCandidate& u) const {
  auto it = buckets_.find({u.category, u.type});
  return it == buckets_.end() ? nullptr : &it->second;
}

KeptUpdates::Handle KeptUpdates::findDuplicate(const DuplicateCandidate& u) const {
  const Bucket* bucket = findBucket(u);
  if (bucket == nullptr || bucket->all.empty()) return kNone;
  Handle best = kNone;
  if (!u.exceptionIds.empty()) {
    auto prefix = std::find_if(u.exceptionIds.begin(), u.exceptionIds.end(),
                               [&u](const std::string& p) { return startsWith(u.id, p); });
    if (prefix == u.exceptionIds.end()) return kNone;
    for (auto it = bucket->byId.lower_bound(*prefix);
         it != bucket->byId.end() && startsWith(it->first, *prefix); ++it) {
      consider(it->second, best);
    }
    return best;
  }
  if (u.driverFiles.empty()) return *bucket->all.begin();
  consider(bucket->withoutFiles, best);
  if (isServiceProcessor(u.id)) consider(bucket->serviceProcessor, best);
  bool patterned = false;
  for (const std::string& entry : u.driverFiles) {
    std::string name = getDriverName(entry);
    if (!isPlainDriverName(name)) {
      patterned = true;
      continue;
    }
    auto named = bucket->byPlainName.find(name);
    if (named != bucket->byPlainName.end()) consider(named->second, best);
  }
  // Pattern positions match more than equal names: those pairs are tested
  // one by one, earliest first, and only before the best match found so far.
  const std::set<Handle>& patternCandidates = patterned ? bucket->all : bucket->withPatterns;
  for (Handle h : patternCandidates) {
    if (h >= best) break;
    if (driverFilesOverlap(u.driverFiles, kept_.at(h).driverFiles)) {
      best = h;
      break;
    }
  }
  return best;
}

KeptUpdates::Handle KeptUpdates::keep(DuplicateCandidate u) {
  Handle h = next_++;
  Bucket& bucket = buckets_[{u.category, u.type}];
  bucket.all.insert(h);
  if (u.driverFiles.empty()) bucket.withoutFiles.insert(h);
  if (isServiceProcessor(u.id)) bucket.serviceProcessor.insert(h);
  if (hasPattern(u.driverFiles)) bucket.withPatterns.insert(h);
  for (const std::string& entry : u.driverFiles) {
    std::string name = getDriverName(entry);
    if (isPlainDriverName(name)) bucket.byPlainName[name].insert(h);
  }
  bucket.byId[u.id].insert(h);
  kept_.emplace(h, std::move(u));
  return h;
}

void KeptUpdates::remove(Handle h) {
  auto it = kept_.find(h);
  if (it == kept_.end()) return;
  const DuplicateCandidate& u = it->second;
  Bucket& bucket = buckets_[{u.category, u.type}];
  bucket.all.erase(h);
  bucket.withoutFiles.erase(h);
  bucket.serviceProcessor.erase(h);
  bucket.withPatterns.erase(h);
  for (const std::string& entry : u.driverFiles) {
    auto named = bucket.byPlainName.find(getDriverName(entry));
    if (named != bucket.byPlainName.end()) named->second.erase(h);
  }
  auto byId = bucket.byId.find(u.id);
  if (byId != bucket.byId.end()) byId->second.erase(h);
  kept_.erase(it);
}
