#pragma once
// The selection rules: for one association record of the comparison, compare
// the offered with the installed versions (plain versions, build ids, driver
// files or node versions), record why in `selectionReason`, and decide whether
// the record's row starts selected, after the update pack's own
// `updateSelection` and the options --ignore-undetected, -s/--select and
// -n/--new. Every outcome is logged at level 2 as the `PkgName` followed by
// the outcome's message.

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zpkcore/logger.h"

class Association;
class configurationModel;

// What the options ask of the selection rules.
struct SelectionOptions {
  bool ignoreUndetectedGiven = false;
  std::vector<std::string> ignoreUndetected;  // values of --ignore-undetected
  bool selectGiven = false;
  std::vector<std::string> select;            // values of -s, then of --select
  bool ignoreUpdateSelection = false;         // -n or --new

  static SelectionOptions FromConfiguration(const configurationModel& config);
};

// The update pack's `updateSelection` texts by `identificationCode`, each
// id's texts in the enumeration order of its update instances. Built once
// per comparison, so a record's lookup does not scan every update.
class UpdateSelectionIndex {
 public:
  void add(const std::string& identificationCode, const std::string& updateSelection);
  // The texts of every update whose id is exactly `pkgName` (none: empty).
  const std::vector<std::string>& find(const std::string& pkgName) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> byId_;
};

struct SelectionOutcome {
  bool excluded = false;  // --ignore-undetected removes the record from the list
  bool selected = false;  // the initial selection flag of the record's row
};

// Applies every rule to `record`, which receives its `selectionReason`.
SelectionOutcome ApplySelectionRules(Association& record, const SelectionOptions& options,
                                     const UpdateSelectionIndex& updateSelections,
                                     NORXZPK20::ILogger& logger);

// The comparisons alone (no options): sets `selectionReason` and returns
// whether they select the record.
bool CompareVersions(Association& record, NORXZPK20::ILogger& logger);
