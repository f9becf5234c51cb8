// Supersede chains and duplicate updates: of each group of updates that
// replace one another one is kept, an included one before the others.

#include <algorithm>

#include "base/version_value.h"
#include "framework/configuration_model.h"
#include "inventory/dotted_version.h"
#include "inventory/duplicate_updates.h"
#include "inventory/query_controller.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TCIMValue;
using NORXZPK20::TZPKException;

bool QueryController::filterSupersedence() {
  if (filterSupersed() && filterDriverFiles()) return true;
  logger_->Log(0, "Supersede chain filter error!");
  return false;
}

bool QueryController::filterSupersed() {
  UpdateMap byId;
  std::vector<Instance> updates = getUpdateElements();
  std::vector<std::string> ids;
  ids.reserve(updates.size());
  for (const Instance& update : updates) {
    ids.push_back(getPropertyString(update, "identificationCode"));
    byId.emplace(ids.back(), update);
  }
  SupersedeChains chains;
  for (size_t i = 0; i < updates.size(); ++i) {
    const std::string& id = ids[i];
    HeldValue held;
    try {
      held = propertyValue(updates[i], "supersede");
    } catch (const TZPKException&) {
      logger_->Log(4, "QueryController::filterSupersed() : Cannot find supersede value!" + id);
      continue;
    }
    const TCIMValue& supersede = held.value();
    if (supersede.IsNull()) {  // the update carries no supersede value
      logger_->Log(4, "QueryController::filterSupersed() : Cannot find supersede value!" + id);
      continue;
    }
    std::vector<std::string> superseded;
    try {
      if (supersede.IsArray()) {
        for (const TCIMValue& entry : supersede.GetArray()) {
          superseded.push_back(entry.IsNull() ? std::string() : entry.ToString(10));
        }
      } else {
        superseded.push_back(supersede.ToString(10));
      }
    } catch (const TZPKException&) {
      logger_->Log(4, "QueryController::filterSupersed() : Cannot find supersede value!" + id);
      continue;
    }
    for (const std::string& s : superseded) {
      if (idTable_.count(s) == 0) continue;
      if (!addSupersedeLink(chains, id, s)) {
        logger_->Log(0, "Error:supersede chain loop," + id + s);
        return false;
      }
    }
  }
  for (const SupersedeChain& chain : chains.chains()) {
    std::vector<std::string> members = chain.ids();
    std::vector<std::string> included = getIncludedIds(members);
    if (included.size() > 1) {
      logger_->Log(0, "Error:more than one update in supersede chain are marked 'included'," +
                          joinIds(included));
      return false;
    }
    std::vector<std::string> keep = included.size() == 1 ? included : std::vector<std::string>{members.front()};
    removeUpdatesById(byId, configurationModel::subtractArguments(keep, members));
  }
  return true;
}

std::vector<std::string> QueryController::getIncludedIds(const std::vector<std::string>& ids) const {
  std::vector<std::string> included;
  for (const std::string& id : ids) {
    if (isIncluded(id)) included.push_back(id);
  }
  return included;
}

void QueryController::removeUpdatesById(UpdateMap& map, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    auto entry = map.find(id);
    if (entry == map.end()) continue;
    entry->second->Delete();
    idTable_.emplace(id, false);
    map.erase(entry);
  }
}

void QueryController::dropDuplicate(const Instance& instance, const std::string& id) {
  instance->Delete();
  idTable_.emplace(id, false);
  log("filterDriverFiles", id + " removed from update list for it is superseded by other updates.");
}

bool QueryController::filterDriverFiles() {
  std::vector<Instance> updates = getUpdateElements();
  if (updates.empty()) return true;
  // Read once per query: the file does not change while the filter runs.
  std::vector<UpdateException> exceptions = parseExceptionsFile();
  bool anyExceptionIds = std::any_of(exceptions.begin(), exceptions.end(), [](const UpdateException& e) {
    return std::any_of(e.begin(), e.end(), [](const auto& entry) { return entry.first == "UidentificationCode"; });
  });
  KeptUpdates kept(anyExceptionIds);
  std::unordered_map<KeptUpdates::Handle, Instance> keptInstances;
  for (const Instance& u : updates) {
    DuplicateCandidate candidate;
    candidate.id = getPropertyString(u, "identificationCode");
    candidate.category = getPropertyString(u, "category");
    candidate.type = getPropertyString(u, "type");
    candidate.driverFiles = getDriverFiles(u);
    candidate.exceptionIds = getExceptionIds(u, exceptions, candidate.driverFiles);
    KeptUpdates::Handle k = kept.findDuplicate(candidate);
    if (k == KeptUpdates::kNone) {
      keptInstances.emplace(kept.keep(std::move(candidate)), u);
      continue;
    }
    const std::string idK = kept.get(k).id;
    bool uIncluded = isIncluded(candidate.id);
    bool kIncluded = isIncluded(idK);
    if (uIncluded && kIncluded) {
      logger_->Log(0, "Error:more than one update in supersede chain are marked 'included'," +
                          candidate.id + "," + idK);
      return false;
    }
    Instance instanceK = keptInstances.at(k);
    bool uNewer = compareUpdateVersions(u, instanceK) > 0;
    bool uStays = uNewer ? !kIncluded : uIncluded;
    if (!uStays) {
      dropDuplicate(u, candidate.id);
      continue;
    }
    kept.remove(k);
    keptInstances.erase(k);
    dropDuplicate(instanceK, idK);
    keptInstances.emplace(kept.keep(std::move(candidate)), u);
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
