// The filters that remove updates by their own properties and by the
// command-line options.

#include <algorithm>
#include <unordered_set>

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "inventory/query_controller.h"
#include "platform/tables/return_code.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TCIMValue;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

// Any update whose identification code contains this text anywhere, not just as a prefix, is
// deleted by filterGkp.
const char kEnablementPackage[] = "orx_utl_gkp";
// For this machine type, filter ignores the OS it is given and accepts an update that matches
// either OS 203 or OS 206.
const char kTwoOSMachineType[] = "0435";
// An OS entry of 1 in an update's ordered OS list is read as this id before it is compared.
constexpr std::uint16_t kEsx35 = 302;
// Values of the update's type property. Only firmware gets the fuzzy Linux OS match. Offline
// updates cause the warning in isWantedType. kAllUpdates keeps both firmware and drivers.
constexpr std::uint64_t kTypeFirmware = 1;
constexpr std::uint64_t kTypeOffline = 2;
constexpr std::uint64_t kTypeDriver = 3;

// The fuzzy firmware match needs both the listed OS and the queried OS to lie in 201..206. For
// example, 205 against 203 matches, while 207 or 302 never does.
bool isLinuxWithFuzzyFirmware(std::uint64_t os) { return os >= 201 && os <= 206; }

// An id of -i that can only name a file inside the local directory.
bool isSafeUpdateId(const std::string& id) {
  // Rejects the empty id, any id holding '/', '\\' or a NUL byte, and any id containing "..", even
  // inside a name such as x..y. The explicit length of 3 keeps the NUL in the character set.
  return !id.empty() && id.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         id.find("..") == std::string::npos;
}

}  // namespace

// Returns -1 unless the pattern is strictly shorter than the text. So "VMware ESXi" searched in
// itself gives -1, and an empty text gives -1 for any non-empty pattern.
int QueryController::findSubstringIndex(std::string_view text, std::string_view pattern) {
  if (pattern.size() >= text.size()) return -1;
  size_t at = text.find(pattern);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Each id is followed by one space, so {"a","b"} gives "a b ". This is why callers append "can not
// be found" with no space of their own. An empty list gives an empty string.
std::string QueryController::joinIds(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += id + " ";
  return text;
}

bool QueryController::isIncluded(const std::string& id) const {
  return idTable_.isIncluded(id);
}

// One held value and one scratch buffer are reused for every id read. The view returned by
// propertyText is used only before the next read.
void QueryController::filterGkp() {
  UpdateProperty idProperty("identificationCode");
  HeldValue held;
  std::string scratch;
  for (const Instance& update : getUpdateElements()) {
    if (propertyText(update, idProperty, held, scratch).find(kEnablementPackage) != std::string_view::npos) {
      update->Delete();
    }
  }
}

// Does nothing without --noqlpk. With it, an empty include list is logged, posted and returned as
// kInvalidCommandLine. Otherwise every update whose identification code is not found in
// includeIds_ is deleted.
int QueryController::filterNoQlpk() {
  if (!noPack_) return 0;
  if (includeIds_.empty()) {
    logger_->Log(0, "Error: --noqlpk should be used with --include.");
    post("--noqlpk option should be used with -i (or --include) option");
    return ReturnCode::kInvalidCommandLine;
  }
  for (const Instance& update : getUpdateElements()) {
    if (configurationModel::findArgument(getPropertyString(update, "identificationCode"), includeIds_) < 0) {
      update->Delete();
    }
  }
  return 0;
}

// Keeps each update that matchOrderedList accepts and deletes the rest, logging each removed id.
// It returns false only for an empty machine type, before any update is touched. One
// OrderedListProperties is shared by all updates, so the bootable lookup and the matched-entry
// caches carry over from one update to the next.
bool QueryController::filter(const std::string& machineType, std::uint16_t osId,
                             std::uint16_t architecture) {
  if (machineType.empty()) {
    logger_->Log(0, "Error: machineType cannot be empty!");
    return false;
  }
  OrderedListProperties properties;
  UpdateProperty idProperty("identificationCode");
  for (const Instance& update : getUpdateElements()) {
    bool ok;
    if (machineType != kTwoOSMachineType) {
      // Fuzzy firmware OS matching is asked for only when --latest is not set.
      ok = matchOrderedList(update, machineType, osId, architecture, !latest_, properties);
    } else {
      ok = matchOrderedList(update, machineType, 203, architecture, !latest_, properties) ||
           matchOrderedList(update, machineType, 206, architecture, !latest_, properties);
    }
    if (ok) continue;
    HeldValue held;
    std::string scratch;
    // The id is copied into an owned string before Delete, so the log line after it does not read
    // from the deleted update.
    std::string id(propertyText(update, idProperty, held, scratch));
    update->Delete();
    log("filter", id + " removed from update list for it is not applicable for current machine-type/OS.");
  }
  return true;
}

namespace {

bool isTextArray(const TCIMValue& value) {
  return NORXZPK20::TCIMTypes::IsTextual(NORXZPK20::TCIMTypes::ElementType(value.GetType()));
}

bool isUnsignedArray(const TCIMValue& value) {
  return NORXZPK20::TCIMTypes::IsUnsigned(NORXZPK20::TCIMTypes::ElementType(value.GetType()));
}

}  // namespace

// Entry i of the machine-type, OS and architecture lists forms one supported combination. An
// update matches when some index below the shortest list length has the exact machine type, the
// exact architecture and a matching OS. Any TZPKException thrown while reading properties is
// logged and counts as no match.
bool QueryController::matchOrderedList(const Instance& instance, const std::string& machineType,
                                       std::uint16_t osId, std::uint16_t architecture,
                                       bool fuzzyFirmwareOS, OrderedListProperties& properties) {
  try {
    HeldValue machineTypesHeld = propertyValue(instance, properties.machineTypes);
    const TCIMValue& machineTypes = machineTypesHeld.value();
    // The machine-type list is checked before the VMware shortcut, so even an ESXi package without
    // it is rejected.
    if (machineTypes.IsNull()) {
      logger_->Log(0, "ERROR: Couldn't find orderedMachineTypeList!");
      return false;
    }
    HeldValue osListHeld = propertyValue(instance, properties.oses);
    const TCIMValue& osList = osListHeld.value();
    // The name only counts in the bootable environment: outside it, it is not read.
    if (!properties.bootable) properties.bootable = TOSSpecific::GetEnv("QLPKI_BOOTABLE").has_value();
    HeldValue nameHeld;
    std::string nameScratch;
    // Outside the bootable environment the name stays empty, and the VMware test below can never
    // succeed.
    std::string_view name = *properties.bootable ? propertyText(instance, properties.name, nameHeld, nameScratch)
                                                 : std::string_view();
    const std::vector<TCIMValue>& types = machineTypes.GetArray();
    // In the bootable environment, an update whose name contains "VMware ESXi" plus further text
    // matches on machine type alone. Its OS and architecture lists are never consulted, and the
    // architecture list is not even read.
    if (findSubstringIndex(name, "VMware ESXi") >= 0) {
      logger_->Log(2, "QueryController::matchOrderedList():find vmware3i package and in QVB enviroment ");
      bool supported = std::any_of(types.begin(), types.end(), [&](const TCIMValue& t) {
        return !t.IsNull() && t.ToString(10) == machineType;
      });
      logger_->Log(2, supported ? "QueryController::matchOrderedList()::machine type support for VMware3i package"
                                : "QueryController::matchOrderedList():machine type not support for VMware3i package");
      return supported;
    }
    if (osList.IsNull()) {
      logger_->Log(0, "ERROR: Couldn't find orderedOSList!");
      return false;
    }
    HeldValue archListHeld = propertyValue(instance, properties.arches);
    const TCIMValue& archList = archListHeld.value();
    if (archList.IsNull()) {
      logger_->Log(0, "ERROR: Couldn't find orderedOSArchitectureList!");
      return false;
    }
    HeldValue typeValueHeld = propertyValue(instance, properties.type);
    const TCIMValue& typeValue = typeValueHeld.value();
    // A missing type becomes 999. That is never kTypeFirmware, so such an update gets only exact
    // OS matching.
    std::uint64_t type = typeValue.IsNull() ? 999 : typeValue.GetUint16();
    const std::vector<TCIMValue>& oses = osList.GetArray();
    const std::vector<TCIMValue>& arches = archList.GetArray();
    const bool firmware = fuzzyFirmwareOS && type == kTypeFirmware;
    // Writes the normalized OS into o even when the architecture test fails; callers use o only
    // after a match. Example: list OS 205, queried OS 203, firmware, equal architecture gives a
    // match through the fuzzy range.
    auto matches = [&](size_t i, std::uint64_t& o) {
      o = oses[i].GetUint64();
      if (o == 1) o = kEsx35;
      if (arches[i].GetUint64() != architecture) return false;
      return o == osId || (firmware && isLinuxWithFuzzyFirmware(o) && isLinuxWithFuzzyFirmware(osId));
    };
    // Logs the fuzzy-match line whenever the firmware rule is on, even if the OS matched exactly,
    // and always returns true.
    auto matched = [&](std::uint64_t o) {
      if (firmware) {
        logger_->Log(2, "Using fuzzy OS match here. Specified OS is " + std::to_string(osId) +
                            " and existing OS is " + std::to_string(o));
      }
      return true;
    };
    // Only indices below the shortest of the three lists are combinations. Extra entries in a
    // longer list are ignored.
    size_t count = std::min({types.size(), oses.size(), arches.size()});
    if (!isTextArray(machineTypes) || !isUnsignedArray(osList) || !isUnsignedArray(archList)) {
      // A read may fail here: entry by entry, in the order of reads.
      for (size_t i = 0; i < count; ++i) {
        if (types[i].IsNull() || oses[i].IsNull() || arches[i].IsNull()) continue;
        std::uint64_t o;
        if (matches(i, o) && types[i].ToString(10) == machineType) return matched(o);
      }
      return false;
    }
    // No read fails: the OS and architecture entries that match, most often
    // those of the update before, then their machine types.
    OrderedListProperties::Matched& known = properties.matched[firmware ? 1 : 0];
    // The cache is refilled when the OS or architecture list object changes, or when the queried
    // OS or architecture changes. Entries are stored in ascending index order with their
    // normalized OS.
    if (known.oses != &oses || known.arches != &arches || known.osId != osId || known.architecture != architecture) {
      known.entries.clear();
      for (size_t i = 0; i < std::min(oses.size(), arches.size()); ++i) {
        std::uint64_t o;
        if (!oses[i].IsNull() && !arches[i].IsNull() && matches(i, o)) known.entries.emplace_back(i, o);
      }
      known.oses = &oses;
      known.arches = &arches;
      known.osId = osId;
      known.architecture = architecture;
    }
    for (const auto& [i, o] : known.entries) {
      // Entries were collected up to the shorter of the OS and architecture lists. Their ascending
      // order means break drops exactly those past the machine-type list.
      if (i >= count) break;
      if (!types[i].IsNull() && types[i].GetString() == machineType) return matched(o);
    }
    return false;
  } catch (const TZPKException& e) {
    logger_->Log(0, e.what());
    return false;
  }
}

// Rebuilds the id table, then marks each requested id as included if it is already loaded. An
// unknown id is loaded from <local dir>/<id>.xml without that mark. All ids that cannot be loaded,
// rejected ones included, are reported together and kGenericFailure is returned. An empty list
// returns 0 without rebuilding the table.
int QueryController::filterIncluded(const std::vector<std::string>& ids) {
  if (ids.empty()) return 0;
  rebuildIdTable();
  std::vector<std::string> notFound;
  for (const std::string& id : ids) {
    if (idTable_.include(id)) continue;
    // An id that could name a file outside the local directory is simply not found.
    if (!isSafeUpdateId(id)) {
      notFound.push_back(id);
      continue;
    }
    try {
      populateUpdateFile(getLocalDir() + TOSSpecific::kFileSeparator + id + ".xml", id);
    } catch (...) {
      notFound.push_back(id);
    }
  }
  if (!notFound.empty()) {
    std::string text = "Update specified by update id " + joinIds(notFound) + "can not be found.\n";
    logger_->Log(0, text);
    post(text);
    return ReturnCode::kGenericFailure;
  }
  return 0;
}

// The first value of -l, or else of --local, names the directory, with "." as the default. When
// ORX_PORTABLE_EXEC_DIR is set, the result is passed through RelocateRelativePath together with
// it.
std::string QueryController::getLocalDir() const {
  std::string dir = ".";
  for (const char* option : {"-l", "--local"}) {
    std::vector<std::string> values = config->getArgumentValues(option);
    if (!values.empty()) {
      dir = values.front();
      break;
    }
  }
  std::optional<std::string> portable = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR");
  if (portable) dir = TOSSpecific::RelocateRelativePath(*portable, dir);
  return dir;
}

// Checks every named id against the id table before removing anything. Absent ids fail first with
// kGenericFailure, then ids already marked included fail with kConflictingArguments. "all" is
// skipped in that check. With "all", every update not marked included is removed; without it, only
// the named ones. Removed ids are also erased from the table.
int QueryController::filterExcluded(const std::vector<std::string>& ids) {
  if (ids.empty()) return 0;
  bool all = std::find(ids.begin(), ids.end(), "all") != ids.end();
  std::vector<std::string> notFound;
  std::vector<std::string> conflicts;
  for (const std::string& id : ids) {
    if (id == "all") continue;
    const UpdateIdTable::Mark mark = idTable_.mark(id);
    if (mark == UpdateIdTable::Mark::kAbsent) {
      notFound.push_back(id);
    } else if (mark == UpdateIdTable::Mark::kIncluded) {
      conflicts.push_back(id);
    }
  }
  if (!notFound.empty()) {
    std::string text = "Excluded update specified by update id " + joinIds(notFound) + "can not be found.\n";
    logger_->Log(0, text);
    post(text);
    return ReturnCode::kGenericFailure;
  }
  if (!conflicts.empty()) {
    logger_->Log(0, "Error:FixID excluded is included already," + joinIds(conflicts));
    return ReturnCode::kConflictingArguments;
  }
  std::unordered_set<std::string> excluded(ids.begin(), ids.end());
  UpdateProperty idProperty("identificationCode");
  HeldValue held;
  std::string scratch;
  std::string id;  // one buffer for all ids
  for (const Instance& update : getUpdateElements()) {
    id = propertyText(update, idProperty, held, scratch);
    bool remove = all ? !isIncluded(id) : excluded.count(id) != 0;
    if (!remove) continue;
    update->Delete();
    idTable_.erase(id);
  }
  return 0;
}

// Deletes each update whose type isWantedType rejects, unless the update is marked included. The
// wanted text only feeds the log line.
void QueryController::filterUpdateType(int updateType) {
  const char* wanted = updateType == kFirmwareOnly ? "1(firmware)."
                       : updateType == kDriversOnly ? "3(dirver)."
                                                    : "1(firmware) or 3(dirver).";
  UpdateProperty idProperty("identificationCode");
  HeldValue held;
  std::string scratch;
  std::string id;  // one buffer for all ids
  for (const Instance& update : getUpdateElements()) {
    id = propertyText(update, idProperty, held, scratch);
    if (isWantedType(update, updateType) || isIncluded(id)) continue;
    update->Delete();
    log("filterUpdateType", id + " removed from update list for its type is not equal to " + wanted);
    idTable_.erase(id);
  }
}

// kAllUpdates accepts types 1 and 3, and any other value must equal the type exactly. kDriversOnly
// returns before the offline check, so it posts no warning. Otherwise type 2 posts a kSetExitCode
// warning, and the return value is unaffected by it. A null or unreadable type gives false.
bool QueryController::isWantedType(const Instance& instance, int updateType) {
  try {
    HeldValue typeValueHeld = propertyValue(instance, "type");
    const TCIMValue& typeValue = typeValueHeld.value();
    if (typeValue.IsNull()) return false;
    std::uint64_t t = typeValue.GetUint16();
    bool wanted = updateType == kAllUpdates ? (t == kTypeFirmware || t == kTypeDriver)
                                            : t == static_cast<std::uint64_t>(updateType);
    if (updateType == kDriversOnly) return wanted;
    if (t == kTypeOffline) {
      postUIMessage(ControllerId::kQuery, UIMessage::kSetExitCode,
                    "\nWarning : offline update " + getPropertyString(instance, "identificationCode") +
                        " detected, will not apply.\n",
                    0);
    }
    return wanted;
  } catch (const TZPKException&) {
    logger_->Log(0, "Cannot get type field");
    return false;
  }
}

// Only with --new: a selection of never in any letter case, such as Never, becomes auto. Other
// values are left alone.
void QueryController::applyNewOption() {
  if (!new_) return;
  for (const Instance& update : getUpdateElements()) {
    std::string selection = NORXZPK20::ToLowerAscii(getPropertyString(update, "updateSelection"));
    if (selection == "never") update->SetProperty("updateSelection", TCIMValue("auto"));
  }
}
