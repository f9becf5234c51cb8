#include "comparison/comparison_controller.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "comparison/association.h"
#include "comparison/template_association_source.h"
#include "comparison/comparison_result_file.h"
#include "comparison/record_names.h"
#include "comparison/instance_source.h"
#include "comparison/selection_report.h"
#include "comparison/selection_row.h"
#include "comparison/selection_rules.h"
#include "comparison/update_order.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "inventory/system_info.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

constexpr int self = ControllerId::kComparison;
// "Comparison Failure": the step could not associate the inventory with the updates.

const char kUpdateClass[] = "ORXTAM_SystemUpdateElement";
const char kNoUpdates[] = "No updates matched your system's configuration.";
const char kListTitle[] = "Select the updates (Note: To maximize this window, click the Maximize icon)";
const std::string kRule44 = std::string(44, '=') + "\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsUndetected(const Association& record) {
  auto missing = [&](AssociationProperties::Name name) {
    std::string value = record.getProperty(name);
    return value.empty() || Contains(value, "Undetected");
  };
  const MultiValueRecord* files = record.getDriverFiles();
  return missing(RecordNames().installedVersion) && missing(RecordNames().installedBuildId) &&
         (files == nullptr || files->size() == 0);
}

// Undetected updates of some kinds are placed later in the list than their
// templates say.
void RewriteUndetectedOrder(Association& record) {
  if (Contains(record.getProperty("Category"), "BMC/H8")) {
    record.setProperty("Order", "350");
  } else if (record.getProperty("Type") == "1" && DecimalPrefix(record.getProperty("Order")) <= 300) {
    record.setProperty("Order", "300");
  } else if (record.getProperty("Type") == "3" && !Contains(record.getProperty("Name"), "IPMI")) {
    record.setProperty("Order", "199");
  }
}

// The property as text; a null value or a failed read gives "".
std::string PropertyText(const std::shared_ptr<ICIMInstance>& instance, const std::string& name) {
  return ReadPropertyText(*instance, name).value_or(std::string());
}

std::string ResultFilePath(const configurationModel& config) {
  return config.getLogDir() + "co_result.xml";
}

// The system's text of a failed write: the part of the detail after the path.
std::string ErrorText(const TZPKException& e) {
  std::string reason = e.GetDetail();
  size_t cut = reason.rfind(": ");
  return cut == std::string::npos ? reason : reason.substr(cut + 2);
}

// The rows of the records, each made when it is asked for.
class RecordRows : public ComparisonRows {
 public:
  RecordRows(const std::vector<Association*>& records, const std::vector<bool>& selected)
      : records_(records), selected_(selected) {}
  std::size_t count() const override { return records_.size(); }
  const MenuItem& row(std::size_t i) override {
    if (i != current_) {
      BuildSelectionRow(*records_[i], row_);
      current_ = i;
    }
    return row_;
  }
  bool selected(std::size_t i) const override { return selected_[i]; }

 private:
  const std::vector<Association*>& records_;
  const std::vector<bool>& selected_;
  MenuItem row_;
  std::size_t current_ = static_cast<std::size_t>(-1);
};

}  // namespace

ComparisonController::ComparisonController() : ComparisonController(TemplateAssociationSource()) {}

ComparisonController::ComparisonController(AssociationSourceMaker maker)
    : makeSource(std::move(maker)), logger(NORXZPK20::TRootObject::GetCoreLogger()) {}

ComparisonController::~ComparisonController() = default;

ControllerOptionList ComparisonController::getCommandOptions() {
  return {{"compare", ""},      {"co", ""},         {"update", ""},  {"up", ""},
          {"-l", " "},          {"--local", "="},   {"-r", ""},      {"--report", ""},
          {"-x", ""},           {"--xml", ""},      {"-u", ""},      {"--unattended", ""},
          {"--ignore-undetected", "="}, {"-s", " "}, {"--select", "="}, {"--noinventory", ""},
          {"-o", " "},          {"--linux-override", "="}, {"-f", " "}, {"--force", "="},
          {"--compare-help", ""}};
}

ControllerStepList ComparisonController::compareCommandSteps() {
  return {ControllerId::kInventory, ControllerId::kQuery, ControllerId::kComparison};
}

int ComparisonController::Start() {
  postUIMessage(self, UIMessage::kPrint, "Comparing Updates ");
  SystemInfo* info = config->getSystemInfo();
  nameSpace = info != nullptr ? info->container : nullptr;
  if (!makeSource) {
    return finishUnbuiltStep(self, "ComparisonController", "comparison");
  }
  if (!nameSpace) {
    // Without the inventory's namespaces there is nothing to compare; the
    // run must not wait for a list that never comes.
    failStep("ComparisonController::Start() : no container namespace to compare with.");
    return 0;
  }
  RunCompare();
  return 0;
}

bool ComparisonController::RunCompare() {
  // A script must never read an earlier run's result: the file is written
  // anew below or stays absent.
  if (optionGiven("-x", "--xml")) removeResultFile();
  factories.push_back(makeSource(nameSpace, config));
  factory = factories.back().get();

  std::vector<std::shared_ptr<ICIMInstance>> updates;
  try {
    nameSpace->GetClass(kUpdateClass)->EnumerateInstances(
        [&](const std::shared_ptr<ICIMInstance>& instance) {
          updates.push_back(instance);
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  } catch (const TZPKException& e) {
    std::cout << "GetClass failed" << std::endl << e.what() << std::endl;
    failStep("ComparisonController::RunCompare() : failed to GetClass'ORXTAM_SystemUpdateElement'.");
    return true;
  }

  if (updates.empty()) {
    logger->Log(0, std::string("ComparisonController::RunCompare() : ") + kNoUpdates);
    postUIMessage(self, UIMessage::kPrint, kNoUpdates);
    postUIMessage(self, UIMessage::kFinished, optionGiven("-x", "--xml") ? kNoUpdates : "\n");
    return true;
  }

  if (!factory->LoadTemplateFiles()) {
    // Without templates no record can be associated with the inventory: a
    // list of empty records would only mislead, so the step fails here.
    logger->Log(0, "No template files could be loaded.");
    postUIMessage(self, UIMessage::kFinishedWithErrors, "No template files could be loaded.",
                  ReturnCode::kComparisonFailure);
    return true;
  }

  buildAssociations(updates);

  // The list is the comparison's own until it is posted; one that is not
  // posted (a report, a result file alone) ends with this comparison.
  auto list = std::make_unique<ListMenu>(Menu::kList, kListTitle, "");
  selectionList = list.get();
  const bool report = optionGiven("-r", "--report");
  const bool update = config->isCommandGiven("up") || config->isCommandGiven("update");
  // A list that is never shown nor reported is never held: the result file
  // and the log block make its rows one at a time as they write them.
  const bool holdRows = report || !optionGiven("-x", "--xml") || update;
  logger->Log(2, "ComparisonController::RunCompare() : Selecting the Updates");
  std::vector<bool> selected = selectRows(indexUpdateSelections(updates), holdRows);

  if (report) {
    postReport();
    postUIMessage(self, UIMessage::kFinished, "", 0);
  } else if (optionGiven("-x", "--xml")) {
    if (holdRows) {
      ListRows rows(*selectionList);
      createXMLFile(rows);
    } else {
      RecordRows rows(records, selected);
      createXMLFile(rows);
    }
    if (update) {
      postSelectionList(std::move(list));
    } else {
      postUIMessage(self, UIMessage::kFinished, "", 0);
    }
  } else {
    postSelectionList(std::move(list));
  }
  if (list) selectionList = nullptr;
  return true;
}

void ComparisonController::buildAssociations(
    const std::vector<std::shared_ptr<ICIMInstance>>& updates) {
  records.clear();
  records.reserve(updates.size());  // one record for most updates: no growth by copies
  for (const auto& instance : updates) {
    Association* record = factory->GenAssociation(instance);
    if (record == nullptr) continue;
    if (IsUndetected(*record)) RewriteUndetectedOrder(*record);
    if (passesMultiNodeFilter(*record)) records.push_back(record);
  }
  records = sortByOrder(std::move(records));
}

bool ComparisonController::passesMultiNodeFilter(const Association& record) {
  // Only a multi-node system leaves records out.
  const bool multiNode = config->getNodeCount() > 1;
  if (!multiNode) return true;
  const std::string pkgName = record.getProperty("PkgName");
  if (config->getMachineType() == "0463" && multiNode && record.hasProperty("MultiNodeAware") &&
      record.getProperty("MultiNodeAware") == "True") {
    logger->Log(2, pkgName + " excluded because the local system is a multi-node 0463\n");
    postUIMessage(self, UIMessage::kPrint,
                  "\n" + pkgName + " ignored because this system does not support single-node updates.\n");
    return false;
  }
  if (record.hasProperty("SingleNodeOnly") && record.getProperty("SingleNodeOnly") == "True" &&
      multiNode) {
    logger->Log(2, pkgName +
                       " excluded because the update is marked single-node only and the system is a "
                       "multi-node\n");
    postUIMessage(self, UIMessage::kPrint,
                  "\n" + pkgName +
                      " ignored because this update is single-node only and this is a multi-node "
                      "system.\n");
    return false;
  }
  return true;
}

std::vector<Association*> ComparisonController::sortByOrder(std::vector<Association*> list) {
  // Each key is read once; the stable sort keeps equal keys in their order.
  // A list already in order (most packs give most updates no order) stays
  // as it is, without the sort's buffers.
  std::vector<int> keys;
  keys.reserve(list.size());
  for (Association* record : list) keys.push_back(DecimalPrefix(record->getProperty(RecordNames().order)));
  if (std::is_sorted(keys.begin(), keys.end())) return list;
  std::vector<std::pair<int, Association*>> keyed;
  keyed.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) keyed.emplace_back(keys[i], list[i]);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) list[i] = keyed[i].second;
  return list;
}

UpdateSelectionIndex ComparisonController::indexUpdateSelections(
    const std::vector<std::shared_ptr<ICIMInstance>>& updates) const {
  UpdateSelectionIndex index;
  if (config->isOptionGiven("-n") || config->isOptionGiven("--new")) return index;
  for (const auto& instance : updates) {
    // Most updates have no setting, and an empty one decides nothing.
    std::string setting = PropertyText(instance, "updateSelection");
    if (!setting.empty()) index.add(PropertyText(instance, "identificationCode"), setting);
  }
  return index;
}

std::vector<bool> ComparisonController::selectRows(const UpdateSelectionIndex& updateSelections, bool holdRows) {
  const SelectionOptions options = SelectionOptions::FromConfiguration(*config);
  // The rules log a few lines for each record: written in batches, not one
  // write for each line.
  NORXZPK20::TBatchedLogger ruleLog(*logger);
  std::vector<Association*> listed;
  listed.reserve(records.size());
  std::vector<bool> selected;
  selected.reserve(records.size());
  for (Association* record : records) {
    SelectionOutcome outcome = ApplySelectionRules(*record, options, updateSelections, ruleLog);
    if (outcome.excluded) continue;  // no row, and out of the record list
    if (holdRows) {
      selectionList->addItem(BuildSelectionRow(*record));
      selectionList->setSelected(listed.size(), outcome.selected);
    }
    selected.push_back(outcome.selected);
    listed.push_back(record);
  }
  records = std::move(listed);
  return selected;
}

void ComparisonController::postReport() {
  logger->Log(2, kRule44);
  logger->Log(2, "Selections:\n");
  for (const std::string& line : SelectionReportLines(*selectionList, records)) {
    logger->Log(2, line);
    postText(ControllerId::kAcquisition, line + "\n");
  }
  logger->Log(2, kRule44);
}

void ComparisonController::createXMLFile(ComparisonRows& rows) {
  const std::string path = resultFilePath();
  const ComparisonMachine machine{config->getMachineType(), config->getOSName(), config->getArchName()};
  // Both texts go out as they are made: a list of many thousand rows would
  // otherwise be held twice more as whole texts.
  try {
    TOSSpecific::WriteFileAtomicInPieces(path, [&](const TOSSpecific::TPieceWriter& write) {
      WriteComparisonXml(machine, rows, write);
    });
  } catch (const TZPKException& e) {
    logger->Log(0, "Cannot open " + path + ". And the error message is " + ErrorText(e));
    postUIMessage(ControllerId::kComparison, UIMessage::kPrint,
                  "\nCannot write the result file " + path + ": " + ErrorText(e) + "\n");
    removeResultFile();
    return;
  }
  if (IsEmptyComparison(rows)) logger->Log(0, "Something is empty in ComparisonController::createXMLFile.");
  NORXZPK20::TLogLinesWriter block(*logger, 2);
  WriteComparisonLogBlock(machine, rows, [&](std::string_view piece) { block.Append(piece); });
  block.Finish();
}

void ComparisonController::removeResultFile() { TOSSpecific::DeleteFile(resultFilePath()); }

std::string ComparisonController::resultFilePath() const { return ResultFilePath(*config); }

void ComparisonController::discardEarlierResult(const configurationModel& config) {
  if (config.isOptionGiven("-x") || config.isOptionGiven("--xml")) {
    TOSSpecific::DeleteFile(ResultFilePath(config));
  }
}

void ComparisonController::postSelectionList(std::unique_ptr<ListMenu> list) {
  selectionList = postMenu(self, std::move(list));
}

void ComparisonController::onInput(Menu* menu) {
  QLXController::onInput(menu);
  SystemInfo* info = config->getSystemInfo();
  auto* list = dynamic_cast<ListMenu*>(menu);
  if (info != nullptr && list != nullptr) {
    for (size_t i = 0; i < list->getItemCount() && i < records.size(); ++i) {
      if (list->isSelected(i)) info->selected.push_back(records[i]);
    }
    config->setSystemInfo(info);
  }
  postFinalNewline();
}

void ComparisonController::postFinalNewline() { postUIMessage(self, UIMessage::kFinished, "\n"); }

void ComparisonController::failStep(const std::string& logText) {
  logger->Log(0, logText);
  postUIMessage(self, UIMessage::kFinishedWithErrors, ReturnCode::kComparisonFailure);
}

bool ComparisonController::optionGiven(const char* shortName, const char* longName) const {
  return config->isOptionGiven(shortName) || config->isOptionGiven(longName);
}
