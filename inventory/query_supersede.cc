// Supersede chains and duplicate updates: of each group of updates that
// replace one another one is kept, an included one before the others.

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/version_value.h"
#include "framework/configuration_model.h"
#include "inventory/chunked_storage.h"
#include "inventory/dotted_version.h"
#include "inventory/duplicate_updates.h"
#include "inventory/prefetch_ahead.h"
#include "inventory/query_controller.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TCIMValue;
using NORXZPK20::TZPKException;

bool QueryController::filterSupersedence() {
  if (filterSupersed() && filterDriverFiles()) return true;
  logger_->Log(0, "Supersede chain filter error!");
  return false;
}

namespace {

// A chain keeps the members that the option lookup would take for its kept
// id: the text before '=' equal to the kept id's option name. The kept id
// itself always stays, also where a blank cuts its option name short.
std::string_view beforeEquals(std::string_view text) { return text.substr(0, text.find('=')); }

// An id's mark as the supersede filter keeps it: 0 absent, 1 present, 2 included.
signed char markValue(UpdateIdTable::Mark mark) {
  return mark == UpdateIdTable::Mark::kAbsent ? 0 : mark == UpdateIdTable::Mark::kPresent ? 1 : 2;
}

}  // namespace

bool QueryController::filterSupersed() {
  std::vector<Instance> updates = getUpdateElements();
  SupersedeChains chains;
  chains.reserve(updates.size());
  // Per update, the number of its id.
  std::vector<SupersedeChains::Id> numbers;
  numbers.reserve(updates.size());
  // The update of each interned id, the first loaded of those that share
  // it, by its place in `updates`; kNoUpdate for an id no update carries.
  constexpr std::uint32_t kNoUpdate = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> byId;
  byId.reserve(updates.size());
  // What the id table holds for each interned id, read once: -1 not read
  // yet, 0 absent, 1 present, 2 present and included. Only this filter
  // changes the table meanwhile, and it only adds ids that are not included.
  std::vector<signed char> marks;
  marks.reserve(updates.size());
  auto intern = [&](std::string_view id) {
    SupersedeChains::Id number = chains.intern(id);
    if (number == byId.size()) {
      byId.push_back(kNoUpdate);
      marks.push_back(-1);
    }
    return number;
  };
  auto markOf = [&](SupersedeChains::Id number) {
    if (marks[number] < 0) {
      marks[number] = markValue(idTable_.mark(chains.name(number)));
    }
    return marks[number];
  };
  UpdateProperty idProperty("identificationCode");
  UpdateProperty supersedeProperty("supersede");
  HeldValue heldId;
  std::string idScratch;
  // The superseded ids of one update: views into its value, or into `texts`
  // for values that are not text already.
  std::vector<std::string_view> superseded;
  std::vector<std::string> texts;
  // The ids, then the supersede values, each in pack order: a read that
  // fails logs, and the log keeps that order.
  for (size_t i = 0; i < updates.size(); ++i) {
    const SupersedeChains::Id self = intern(propertyText(updates[i], idProperty, heldId, idScratch));
    numbers.push_back(self);
    if (byId[self] == kNoUpdate) byId[self] = static_cast<std::uint32_t>(i);
  }
  PropertyPrefetch supersedeAhead("supersede", 2);
  for (size_t i = 0; i < updates.size(); ++i) {
    fetchAhead(i, updates.size(), supersedeAhead.stages(),
               [&](size_t j, int s) { supersedeAhead.stage(j, updates[j].get(), s); });
    const Instance& update = updates[i];
    const SupersedeChains::Id self = numbers[i];
    // Most updates of a pack have no supersede value: the line is built
    // only where it is logged.
    auto noSupersedeValue = [&] {
      if (logger_->GetLevel() < 4) return;
      logger_->Log(4, "QueryController::filterSupersed() : Cannot find supersede value!" +
                          std::string(chains.name(self)));
    };
    HeldValue held;
    try {
      held = propertyValue(update, supersedeProperty);
    } catch (const TZPKException&) {
      noSupersedeValue();
      continue;
    }
    const TCIMValue& supersede = held.value();
    if (supersede.IsNull()) {  // the update carries no supersede value
      noSupersedeValue();
      continue;
    }
    superseded.clear();
    texts.clear();
    try {
      if (supersede.IsArray()) {
        const std::vector<TCIMValue>& entries = supersede.GetArray();
        auto isText = [](const TCIMValue& e) {
          return !e.IsArray() && NORXZPK20::TCIMTypes::IsTextual(e.GetType());
        };
        // Views into `texts` stay valid: it never grows past what is reserved.
        texts.reserve(std::count_if(entries.begin(), entries.end(),
                                    [&](const TCIMValue& e) { return !e.IsNull() && !isText(e); }));
        for (const TCIMValue& entry : entries) {
          if (entry.IsNull()) {
            superseded.emplace_back();
          } else if (isText(entry)) {
            superseded.push_back(entry.GetString());
          } else {
            superseded.push_back(texts.emplace_back(entry.ToString(10)));
          }
        }
      } else {
        texts.reserve(1);
        superseded.push_back(texts.emplace_back(supersede.ToString(10)));
      }
    } catch (const TZPKException&) {
      noSupersedeValue();
      continue;
    }
    // A superseded id the table does not hold links nothing.
    for (std::string_view s : superseded) {
      SupersedeChains::Id target = chains.find(s);
      if (target == SupersedeChains::kUnknown) {
        const UpdateIdTable::Mark mark = idTable_.mark(s);
        if (mark == UpdateIdTable::Mark::kAbsent) continue;
        target = intern(s);
        marks[target] = markValue(mark);
      } else if (markOf(target) == 0) {
        continue;
      }
      if (!chains.link(self, target)) {
        logger_->Log(0, "Error:supersede chain loop," + std::string(chains.name(self)) + std::string(s));
        return false;
      }
    }
  }
  // The chains choose the ids that go; the updates go afterwards, in pack
  // order. An update is removed once, whichever chain removes it.
  std::vector<bool> removed(chains.size(), false);
  auto goes = [&](size_t i) { return removed[numbers[i]] && byId[numbers[i]] == i; };
  // An update removed is freed at once, while what deleting it read is at
  // hand: its handle here is its last one.
  auto removeChosen = [&] {
    for (size_t i = 0; i < updates.size(); ++i) {
      fetchAhead(i, updates.size(), kFreeStages, [&](size_t j, int s) {
        if (goes(j)) prefetchForFree(updates[j].get(), s);
      });
      if (!goes(i)) continue;
      const SupersedeChains::Id m = numbers[i];
      updates[i]->Delete();
      updates[i].reset();
      if (marks[m] == 0) {
        idTable_.add(chains.name(m));
        marks[m] = 1;
      }
    }
  };
  std::vector<SupersedeChains::Id> members;
  std::vector<SupersedeChains::Id> marked;
  std::string keepText;
  for (const SupersedeChain& chain : chains.chains()) {
    chain.members(members);
    marked.clear();
    for (SupersedeChains::Id m : members) {
      if (markOf(m) == 2) marked.push_back(m);
    }
    if (marked.size() > 1) {
      std::vector<std::string> ids;
      for (SupersedeChains::Id m : marked) ids.emplace_back(chains.name(m));
      // What the chains before this one removed is gone, as the error stops the filter.
      removeChosen();
      logger_->Log(0, "Error:more than one update in supersede chain are marked 'included'," + joinIds(ids));
      return false;
    }
    const SupersedeChains::Id kept = marked.empty() ? members.front() : marked.front();
    // The option name of the kept id; most ids have neither '=' nor a blank
    // and are their own option name.
    std::string_view keep = chains.name(kept);
    if (keep.find_first_of("= ") != std::string_view::npos) {
      keepText = configurationModel::namePart(std::string(keep));
      keep = keepText;
    }
    for (SupersedeChains::Id m : members) {
      if (m != kept && beforeEquals(chains.name(m)) != keep) removed[m] = true;
    }
  }
  removeChosen();
  releaseFetchedAhead(updates);
  return true;
}

void QueryController::dropDuplicate(const Instance& instance, const std::string& id) {
  instance->Delete();
  idTable_.add(id);
  log("filterDriverFiles", id + " removed from update list for it is superseded by other updates.");
}

bool QueryController::filterDriverFiles() {
  std::vector<Instance> updates = getUpdateElements();
  if (updates.empty()) return true;
  // Read once per query: the file does not change while the filter runs.
  std::vector<UpdateException> exceptions = parseExceptionsFile();
  // The candidates view the updates' values, which `updates` keeps alive,
  // and `texts` for what is not a text in place.
  TextArena texts;
  KeptUpdates kept;
  // The update of each handle, by its place in `updates`.
  std::vector<std::uint32_t> keptUpdates;
  keptUpdates.reserve(updates.size());
  auto keep = [&](const DuplicateCandidate& candidate, size_t i) {
    const KeptUpdates::Handle h = kept.keep(candidate);
    if (h >= keptUpdates.size()) keptUpdates.resize(h + 1);
    keptUpdates[h] = static_cast<std::uint32_t>(i);
  };
  UpdateProperty idProperty("identificationCode");
  UpdateProperty categoryProperty("category");
  UpdateProperty typeProperty("type");
  UpdateProperty filesProperty("driverFiles");
  HeldValue heldCategory, heldType;
  std::string categoryScratch, typeScratch;
  const Instance* current = nullptr;
  ExceptionSubject subject{config->getMachineType(), {},
                           [&](const std::string& property) { return getPropertyString(*current, property); }};
  DuplicateCandidate candidate;
  for (size_t i = 0; i < updates.size(); ++i) {
    const Instance& u = updates[i];
    // The bucket's key is copied where it is kept: category and type need
    // to live only through this update.
    candidate.id = lastingText(u, idProperty, texts);
    candidate.category = propertyText(u, categoryProperty, heldCategory, categoryScratch);
    candidate.type = propertyText(u, typeProperty, heldType, typeScratch);
    candidate.driverFiles.clear();
    readDriverFiles(u, filesProperty, texts, candidate.driverFiles);
    current = &u;
    subject.driverFiles = candidate.driverFiles;
    candidate.exceptionIds = FirstExceptionIds(exceptions, subject);
    KeptUpdates::Handle k = kept.findDuplicate(candidate);
    if (k == KeptUpdates::kNone) {
      keep(candidate, i);
      continue;
    }
    const std::string idK(kept.id(k));
    const std::string idU(candidate.id);
    bool uIncluded = isIncluded(idU);
    bool kIncluded = isIncluded(idK);
    if (uIncluded && kIncluded) {
      logger_->Log(0, "Error:more than one update in supersede chain are marked 'included'," + idU + "," + idK);
      return false;
    }
    const Instance& instanceK = updates[keptUpdates[k]];
    bool uNewer = compareUpdateVersions(u, instanceK) > 0;
    bool uStays = uNewer ? !kIncluded : uIncluded;
    if (!uStays) {
      dropDuplicate(u, idU);
      continue;
    }
    kept.remove(k);
    dropDuplicate(instanceK, idK);
    keep(candidate, i);
  }
  return true;
}

int QueryController::compareUpdateVersions(const Instance& a, const Instance& b) {
  std::string va = extractDottedVersion(getPropertyString(a, "Version"));
  std::string vb = extractDottedVersion(getPropertyString(b, "Version"));
  int r = VersionValue(va).compare(vb, false);
  if (r == 0) r = VersionValue(getPropertyString(a, "buildNumber")).compare(getPropertyString(b, "buildNumber"), false);
  return r;
}

std::string QueryController::extractDottedVersion(const std::string& text) {
  std::string failure;
  std::string version = ::extractDottedVersion(text, &failure);
  if (!failure.empty()) {
    logger_->Log(1, "QueryController::extractDottedVersion() : no version read from '" +
                        text.substr(0, 80) + "': " + failure);
  }
  return version;
}
