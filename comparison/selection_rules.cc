/*
 * Decides, for one association record, whether its update starts selected, and records why in the
 * `selectionReason` property. CompareVersions resets that reason and builds a RuleRun over the
 * record. RunComparison then picks one rule by the record's shape: a node list, driver-file
 * entries, an empty driver-file record or plain versions. Each rule reports through
 * RuleRun::outcome, which writes the reason, can only raise the shared `selected` flag and logs
 * the package name with a message. ApplySelectionRules then applies the options in a fixed order:
 * the --ignore-undetected exclusion, the update pack's updateSelection texts, and finally
 * --select.
 */
#include "comparison/selection_rules.h"

#include <functional>

#include "comparison/association.h"
#include "comparison/record_names.h"
#include "comparison/selection_reasons.h"
#include "base/version_value.h"
#include "framework/configuration_model.h"

namespace {

const std::string kUndetected = "Undetected";

using Name = AssociationProperties::Name;

// Interned on the first call and reused, so every outcome writes the same property name without
// interning it again.
Name SelectionReasonName() {
  static const Name name = AssociationProperties::Intern("selectionReason");
  return name;
}

// A build id or version the inventory actually reported.
bool IsKnown(std::string_view text) { return !text.empty() && text != kUndetected; }

// The text before the first occurrence of `mark` (the whole text without one).
std::string CutBefore(const std::string& text, const std::string& mark) {
  return text.substr(0, text.find(mark));
}

// The last three characters; the whole text when it is shorter.
std::string LastThree(const std::string& text) {
  return text.size() > 3 ? text.substr(text.size() - 3) : text;
}

// True when the option values contain the word "all" or the exact package name; a findArgument
// result of zero or more counts as found.
bool Named(const std::vector<std::string>& values, const std::string& pkgName) {
  return configurationModel::findArgument("all", values) >= 0 ||
         configurationModel::findArgument(pkgName, values) >= 0;
}

// Unlike IsKnown, this also treats "0" as not detected; only the --ignore-undetected exclusion
// uses it.
bool IsUndetectedValue(const std::string& text) {
  return text.empty() || text == kUndetected || text == "0";
}

// The state of one record while the rules run over it.
class RuleRun {
 public:
  // The package name is copied once here, so log lines keep it even after outcome() changes the
  // record's texts.
  RuleRun(Association& record, NORXZPK20::ILogger& logger)
      : record_(record), logger_(logger), pkgName_(record.getProperty(RecordNames().pkgName)) {}

  // Sets the selection reason, which may move the record's texts: views
  // from view() end here.
  void outcome(const std::string& reason, bool select, const std::string& message) {
    // A rule may call this more than once; each call overwrites the reason, so the last reason
    // written wins, while `selected` keeps any earlier true.
    record_.setProperty(SelectionReasonName(), reason);
    // A comparison only ever selects: no rule deselects after another selected.
    if (select) selected = true;
    line_.assign(pkgName_).append(message);
    logger_.Log(2, line_);
  }
  // Logs `label` followed by the property's value.
  void logValue(const char* label, Name name) {
    line_.assign(label).append(view(name));
    logger_.Log(2, line_);
  }

  // The comparison of the offered with the installed version (without the
  // build-id exception); returns its result.
  int compareVersions(bool buildIdException) {
    // These views are not used after the first outcome() call below, which may move the texts they
    // point into.
    std::string_view inv = view(RecordNames().installedVersion);
    const std::string_view off = view(RecordNames().offeredVersion);
    // The leading 'v' is dropped from the installed version only when the offered one lacks it.
    // Installed "v1.2" against offered "1.3" compares "1.3" with "1.2", while "v1.3" against
    // "v1.2" keeps both prefixes.
    if (!inv.empty() && inv[0] == 'v' && (off.empty() || off[0] != 'v')) inv.remove_prefix(1);
    // Positive when the offered version is above the installed one, zero when they are equal.
    int r = VersionValue::Compare(off, inv);
    const std::string_view invBuild = view(RecordNames().installedBuildId);
    // With the exception on, a device whose installed version is missing, undetected or just a
    // copy of its known build id gets no outcome here. The zero result hands the decision to the
    // build-id comparison in plainRule.
    if (buildIdException && (invBuild == inv || inv == kUndetected || inv.empty()) &&
        IsKnown(invBuild)) {
      r = 0;  // a build-id-only device: the build ids decide
    } else if (inv == kUndetected) {
      outcome(SelectionReason::kUndetected, true,
              " is selected for update because version is undetected.");
    } else if (r > 0) {
      outcome(SelectionReason::kBackLevel, true, " is selected for update because version is older.");
    } else if (r == 0) {
      outcome(SelectionReason::kAtLevel, false,
              " is not selected for update because version matches update.");
    } else {
      outcome(SelectionReason::kNewer, false,
              " is not selected for update because version is newer!");
    }
    // Both values are logged in every branch, and are read again through view() because outcome()
    // may have moved the texts.
    logValue("Installed version : ", RecordNames().installedVersion);
    logValue("Inventory version : ", RecordNames().offeredVersion);
    return r;
  }

  void compareBuildIds(bool full) {
    // Copies rather than views, since the texts are shortened below and outcome() runs afterwards.
    std::string offered = get(RecordNames().offeredBuildId);
    std::string installed = get(RecordNames().installedBuildId);
    // Short mode compares only the last three characters, after cutting the installed id before
    // "US". Installed "ABC12US1" becomes "ABC12" and then "C12"; offered "XYZ99C13" becomes "C13";
    // "C13" ranks above "C12", so the record is selected.
    if (!full) {
      offered = LastThree(offered);
      installed = LastThree(CutBefore(installed, "US"));
    }
    int rb = VersionValue::Compare(offered, installed);
    if (rb > 0) {
      outcome(SelectionReason::kBackLevel, true, " is selected for update because buildid is older.");
    } else if (rb == 0) {
      outcome(SelectionReason::kAtLevel, false,
              " is not selected for update because buildid matches update.");
    } else {
      outcome(SelectionReason::kNewer, false, " is not selected for update because buildid is newer!");
    }
  }

  // Both ids must be reported, meaning non-empty and not "Undetected". In short mode both trimmed
  // ids must also be longer than six characters, so "ABC12" never reaches the three-character
  // comparison.
  bool buildIdsComparable(bool full) {
    const std::string_view offered = view(RecordNames().offeredBuildId);
    const std::string_view installed = view(RecordNames().installedBuildId);
    return IsKnown(offered) && IsKnown(installed) &&
           (full || (offered.size() > 6 && installed.size() > 6));
  }

  void plainRule() {
    // Only the exact text "True", after trailing blanks are trimmed, turns on whole build-id
    // comparison.
    const bool full = view(RecordNames().compareFullBuildId) == "True";
    // Build ids are consulted only when the versions compare equal or the exception zeroed the
    // result, and they then overwrite the at-level reason. After the exception with ids that are
    // not comparable, no reason is written and the reset value stays.
    if (compareVersions(true) == 0 && buildIdsComparable(full)) compareBuildIds(full);
  }

  // Used for empty driver-file records: short build ids decide first and the full-build-id flag is
  // ignored. Only when the ids are not comparable do versions decide, without the exception, so
  // some reason is always written.
  void buildIdFirstRule() {
    if (buildIdsComparable(false)) {
      compareBuildIds(false);
    } else {
      compareVersions(false);
    }
  }

  // Nodes and driver files alike: the first entry older than the offer
  // selects; without one, any newer entry says "newer", else all match.
  struct EntryTexts {
    const char* older;
    const char* newer;
    const char* matches;
  };
  // `compareEntry` is positive when the offered version is above entry i. The walk stops at the
  // first such entry. Each newer entry met before it logs the newer message again, and an empty
  // list reaches the at-level outcome.
  void firstOlderEntry(size_t count, const std::function<int(size_t)>& compareEntry,
                       const EntryTexts& texts) {
    bool decided = false;
    for (size_t i = 0; i < count; ++i) {
      int r = compareEntry(i);
      if (r > 0) {
        outcome(SelectionReason::kBackLevel, true, texts.older);
        return;
      }
      if (r < 0) {
        outcome(SelectionReason::kNewer, false, texts.newer);
        decided = true;
      }
    }
    if (!decided) outcome(SelectionReason::kAtLevel, false, texts.matches);
  }

  // The offered version is parsed once and compared with the version half of each node pair.
  void multiNodeRule(const NodeList& nodes) {
    const VersionValue offered(get(RecordNames().offeredVersion));
    firstOlderEntry(
        nodes.size(), [&](size_t i) { return offered.compare(nodes.getNode(i).second); },
        {" is selected for update because multinode version is older.",
         " is not selected for update because multinode version is newer!",
         " is not selected for update because multinode version matches update."});
  }

  void driverFileRule(const MultiValueRecord& files) {
    firstOlderEntry(
        files.size(),
        [&](size_t i) {
          // Only the text before the first blank of the installed value is compared, so "2.0
          // build5" compares as "2.0". Each entry chooses its own comparison mode through
          // getCompareAsString.
          std::string installed = CutBefore(files.getInstalled(i), " ");
          return VersionValue::Compare(files.getEntry(i).second, installed, files.getCompareAsString(i));
        },
        {" is selected for update because installed version is older.",
         " is not selected for update because installed version is newer!",
         " is not selected for update because driver file matches update."});
  }

  std::string get(Name name) const { return record_.getProperty(name); }
  // The property as getProperty gives it, as a view of the record's texts:
  // valid until the record changes (outcome()).
  std::string_view view(Name name) const {
    // A missing property yields an empty view, and trailing blanks are trimmed, so "2.1  " and
    // "2.1 " compare equal.
    std::string_view value = record_.getProperties().find(name).value_or(std::string_view());
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return value;
  }
  const std::string& pkgName() const { return pkgName_; }

  bool selected = false;

 private:
  Association& record_;
  NORXZPK20::ILogger& logger_;
  std::string pkgName_;
  std::string line_;  // the log line being made
};

// A node list takes precedence even when driver files are present. A driver-file record with no
// entries goes to the build-id-first rule instead of the plain one.
void RunComparison(RuleRun& run, Association& record) {
  if (const NodeList* nodes = record.getMultiNode()) {
    run.multiNodeRule(*nodes);
  } else if (const MultiValueRecord* files = record.getDriverFiles()) {
    if (files->size() > 0) {
      run.driverFileRule(*files);
    } else {
      run.buildIdFirstRule();
    }
  } else {
    run.plainRule();
  }
}

}  // namespace

SelectionOptions SelectionOptions::FromConfiguration(const configurationModel& config) {
  SelectionOptions options;
  options.ignoreUndetectedGiven = config.isOptionGiven("--ignore-undetected");
  if (options.ignoreUndetectedGiven) {
    options.ignoreUndetected = config.getArgumentValues("--ignore-undetected");
  }
  // Values of -s are appended before those of --select, so both options feed one list.
  for (const char* name : {"-s", "--select"}) {
    if (!config.isOptionGiven(name)) continue;
    options.selectGiven = true;
    for (const std::string& value : config.getArgumentValues(name)) options.select.push_back(value);
  }
  options.ignoreUpdateSelection = config.isOptionGiven("-n") || config.isOptionGiven("--new");
  return options;
}

void UpdateSelectionIndex::add(const std::string& identificationCode,
                               const std::string& updateSelection) {
  // Duplicate ids keep every text in call order; ApplySelectionRules applies them in that order.
  byId_[identificationCode].push_back(updateSelection);
}

const std::vector<std::string>& UpdateSelectionIndex::find(const std::string& pkgName) const {
  // A static empty list lets a miss return a reference that stays valid. A found list is
  // referenced in place, so a later add() for the same id can invalidate it.
  static const std::vector<std::string> kNone;
  auto it = byId_.find(pkgName);
  return it == byId_.end() ? kNone : it->second;
}

bool CompareVersions(Association& record, NORXZPK20::ILogger& logger) {
  RuleRun run(record, logger);
  // Because of this reset, a record that no rule decides keeps the not-set reason, as happens when
  // only a short installed build id exists.
  record.setProperty(SelectionReasonName(), SelectionReason::kNotSet);
  RunComparison(run, record);
  return run.selected;
}

SelectionOutcome ApplySelectionRules(Association& record, const SelectionOptions& options,
                                     const UpdateSelectionIndex& updateSelections,
                                     NORXZPK20::ILogger& logger) {
  SelectionOutcome result;
  // The comparison runs first, so its reason and log lines exist even for records that are later
  // excluded or overridden.
  result.selected = CompareVersions(record, logger);
  const std::string pkgName = record.getProperty(RecordNames().pkgName);

  if (options.ignoreUndetectedGiven && Named(options.ignoreUndetected, pkgName)) {
    const MultiValueRecord* files = record.getDriverFiles();
    // A driver-file record with zero entries is excluded whatever its versions; a record with
    // entries is never excluded by this option.
    if (files != nullptr && files->size() == 0) {
      logger.Log(2, pkgName + " excluded by ignore undetected. Has DF property, but 0 length");
      result.excluded = true;
      return result;
    }
    // Without driver files, both the installed version and the installed build id must be empty,
    // "Undetected" or "0"; a detected build id alone keeps the record.
    if (files == nullptr && IsUndetectedValue(record.getProperty(RecordNames().installedVersion)) &&
        IsUndetectedValue(record.getProperty(RecordNames().installedBuildId))) {
      logger.Log(2, pkgName + " excluded by ignore undetected. Inventory version is undetected");
      result.excluded = true;
      return result;
    }
  }

  if (!options.ignoreUpdateSelection) {
    // Every text for the id is applied in order, so with several texts the last 'never' or
    // 'always' wins; other texts change nothing.
    for (const std::string& setting : updateSelections.find(pkgName)) {
      if (setting == "never") {
        result.selected = false;
        record.setProperty(SelectionReasonName(), SelectionReason::kNever);
        logger.Log(2, pkgName + " is not selected because its updateSelection is 'never'.");
      } else if (setting == "always") {
        result.selected = true;
        record.setProperty(SelectionReasonName(), SelectionReason::kAlways);
        logger.Log(2, pkgName + " is selected because its updateSelection is 'always'.");
      }
    }
  }

  // Checked last, so --select overrides both the comparison and any 'never' setting.
  if (options.selectGiven && Named(options.select, pkgName)) {
    record.setProperty(SelectionReasonName(), SelectionReason::kSelectOption);
    logger.Log(2, pkgName + " is selected because user selected it via --select option.");
    result.selected = true;
  }
  return result;
}
