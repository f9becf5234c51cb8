#pragma once
// Controller 3: the comparison step of compare and update. Builds one
// association record per applicable update, orders the records, decides for
// each whether it is proposed and why, and then reports the selections
// (-r), writes co_result.xml (-x), or hands the selection list to the console
// thread. The records the user keeps selected are appended to the run's
// SystemInfo record for the update step.

#include <memory>
#include <string>
#include <vector>

#include "comparison/association_source.h"
#include "framework/controller_lists.h"
#include "framework/display_data.h"
#include "framework/menu.h"
#include "framework/qlx_controller.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/logger.h"

class Association;
class ComparisonRows;
class UpdateSelectionIndex;

class ComparisonController : public QLXController {
 public:
  // Records come from the association factory of the templates.
  ComparisonController();
  // Records come from `maker` (a null maker: the program has no factory).
  explicit ComparisonController(AssociationSourceMaker maker);
  ~ComparisonController() override;

  // The comparison step; always 0 (the step reports through its posts).
  int Start() override;
  // Appends the records of the selected rows of the answered list to
  // SystemInfo.selected and ends the step.
  void onInput(Menu* menu) override;

  // The comparison itself; always true.
  bool RunCompare();
  // Fills the record list from the update instances and sorts it.
  void buildAssociations(const std::vector<std::shared_ptr<NORXZPK20::ICIMInstance>>& updates);
  // The records ordered by the decimal value of `Order`; equal values keep
  // their order.
  static std::vector<Association*> sortByOrder(std::vector<Association*> records);

  // With -x/--xml: removes the co_result.xml of an earlier run, so that a run
  // that fails before the comparison step leaves no stale result behind.
  static void discardEarlierResult(const configurationModel& config);

  static ControllerOptionList getCommandOptions();
  // The steps of the compare command: inventory, query, comparison.
  static ControllerStepList compareCommandSteps();

  // The records of the last comparison, in selection-list order (row i is record i).
  const std::vector<Association*>& getRecords() const { return records; }
  // The selection list of the last comparison; null before one ran.
  ListMenu* getSelectionList() const { return selectionList; }

 private:
  // True when the record stays after the multi-node filter.
  bool passesMultiNodeFilter(const Association& record);
  UpdateSelectionIndex indexUpdateSelections(
      const std::vector<std::shared_ptr<NORXZPK20::ICIMInstance>>& updates) const;
  // Applies the selection rules and keeps the records that stay, in order;
  // with holdRows their rows go into the selection list. The selection flag
  // of each record that stays.
  std::vector<bool> selectRows(const UpdateSelectionIndex& updateSelections, bool holdRows);
  void postReport();
  void createXMLFile(ComparisonRows& rows);
  void removeResultFile();
  void postSelectionList(std::unique_ptr<ListMenu> list);
  void postFinalNewline();
  void failStep(const std::string& logText);
  bool optionGiven(const char* shortName, const char* longName) const;
  std::string resultFilePath() const;

  std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace;
  AssociationSourceMaker makeSource;
  AssociationSource* factory = nullptr;  // of the last comparison
  // Every factory of the run stays: the records it made may point into it.
  std::vector<std::unique_ptr<AssociationSource>> factories;
  std::vector<Association*> records;
  ListMenu* selectionList = nullptr;  // of the comparison that runs or was posted
  NORXZPK20::ILogger* logger;
};
