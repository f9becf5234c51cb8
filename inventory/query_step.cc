// The query step: options, the fixed order of the filters and their return
// codes, and the file list of a remote run.

#include <exception>

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "inventory/query_controller.h"
#include "inventory/system_info.h"
#include "platform/tables/return_code.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

namespace {

// OS ids: Start maps the first to the second before filtering.
constexpr std::uint16_t kEsx40 = 304;
constexpr std::uint16_t kEsx35 = 302;

// A file name a remote run may copy: a plain name inside the pack directory.
bool isPlainFileName(const std::string& name) {
  // Rejects either path separator, any "..", and an embedded NUL. Example: "a..b.txt" is refused
  // as well, since it contains "..".
  return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

QueryController::QueryController() : logger_(NORXZPK20::TRootObject::GetCoreLogger()) {}

ControllerOptionList QueryController::getCommandOptions() {
  // The second string is "" for flags, "=" for long options with a value, and " " for short
  // options with a value.
  return {{"compare", ""}, {"co", ""},        {"update", ""},     {"up", ""},      {"--local", "="},
          {"-l", " "},     {"-r", ""},        {"--report", ""},   {"--latest", ""}, {"-L", ""},
          {"-i", " "},     {"--include", "="}, {"-e", " "},        {"--exclude", "="}, {"-F", ""},
          {"--firmware", ""}, {"-D", ""},     {"--drivers", ""},  {"--noqlpk", ""}, {"-n", ""},
          {"--new", ""},   {"-x", ""},        {"--xml", ""}};
}

void QueryController::log(const std::string& method, const std::string& text) {
  // The "QueryController::<method> : " prefix is what the program tests search the log for.
  logger_->Log(2, "QueryController::" + method + " : " + text);
}

void QueryController::post(const std::string& text) {
  postUIMessage(ControllerId::kQuery, UIMessage::kPrint, text);
}

void QueryController::setNamespace(std::shared_ptr<NORXZPK20::ICIMNamespace> ns) {
  // A null namespace keeps the one already set.
  if (ns) namespace_ = std::move(ns);
}

int QueryController::Start() {
  SystemInfo* info = config->getSystemInfo();
  if (info != nullptr) setNamespace(info->container);
  std::uint16_t osId = config->getOSId();
  logger_->Log(2, "Found OS type from Configuration Model: " + std::to_string(osId));
  if (osId == kEsx40) {
    logger_->Log(2, "Changing OS type for VMWare.");
    osId = kEsx35;
  }
  // Only the first four characters are compared; a shorter machine type is kept whole.
  std::string machineType = config->getMachineType().substr(0, 4);
  int rc = runQuery(osId, machineType, config->getArchitecture());
  postUIMessage(ControllerId::kQuery, UIMessage::kPrint, "Querying Updates ");
  // The status goes out as two posts, "Querying Updates " then "done" or "failed\n", and only the
  // failure carries rc.
  if (rc == 0) {
    postUIMessage(ControllerId::kQuery, UIMessage::kFinished, "done", 0);
  } else {
    postUIMessage(ControllerId::kQuery, UIMessage::kFinishedWithErrors, "failed\n", rc);
  }
  return rc;
}

namespace {

// The values of the first of two option names that is given: 1 with values,
// 0 when neither is given, -1 when the given one has no value.
int optionValues(const configurationModel& config, const char* shortName, const char* longName,
                 std::vector<std::string>& values) {
  // If both names are given, the short one wins. values is touched only when one of them is given.
  const char* given = config.isOptionGiven(shortName) ? shortName
                      : config.isOptionGiven(longName) ? longName
                                                        : nullptr;
  if (given == nullptr) return 0;
  values = config.getArgumentValues(given);
  return values.empty() ? -1 : 1;
}

}  // namespace

int QueryController::readQueryOptions() {
  // Only ever set, never reset, by this method.
  if (config->isOptionGiven("--noqlpk")) noPack_ = true;
  latest_ = config->isOptionGiven("-L") || config->isOptionGiven("--latest");
  new_ = config->isOptionGiven("-n") || config->isOptionGiven("--new");
  struct IdOption {
    const char* shortName;
    const char* longName;
    std::vector<std::string>* values;
    const char* logText;
    const char* postText;  // nullptr: only logged
  };
  const IdOption idOptions[] = {
      {"-i", "--include", &includeIds_, "-i or --included is specified with no values.",
       "-i (or --included) option is specified, but no update-id given"},
      {"-e", "--exclude", &excludeIds_, "-e or --excluded is specfied with no values.",
       "-e (or --exclusive) option is specified, but no update-id given"},
      {"-s", "--select", &selectIds_, "-s or --select is specfied with no values.",
       "-s (or --select) option is specified, but no update-id given"},
      {"-o", "--os", &osValues_, "-o or --os is specfied with no values.", nullptr},
      {"-f", "--force", &forceIds_, "-f or --force is specfied with no values.",
       "-f (or --force) option is specified, but no update-id given"},
  };
  for (const IdOption& option : idOptions) {
    // Checked in table order; the first option given without values ends the method with
    // kInvalidCommandLine.
    if (optionValues(*config, option.shortName, option.longName, *option.values) >= 0) continue;
    logger_->Log(0, option.logText);
    if (option.postText != nullptr) post(option.postText);
    return ReturnCode::kInvalidCommandLine;
  }
  if (config->isOptionGiven("-F") || config->isOptionGiven("--firmware")) updateType_ = kFirmwareOnly;
  // -D after -F conflicts. Either one alone selects its type.
  if (config->isOptionGiven("-D") || config->isOptionGiven("--drivers")) {
    if (updateType_ == kFirmwareOnly) {
      logger_->Log(0, "--firmware(-F) and --drivers(-D) cannot be specified together.");
      post("-F (or --firmware) option and -D (or --drivers) option can not be specified at the same "
           "time");
      return ReturnCode::kInvalidCommandLine;
    }
    updateType_ = kDriversOnly;
  }
  return 0;
}

int QueryController::runQuery(std::uint16_t osId, const std::string& machineType,
                              std::uint16_t architecture) {
  // The order is: options, pack list, namespace, loading, then filters. Each step's return code
  // ends the query before the next step runs.
  if (int rc = readQueryOptions(); rc != 0) return rc;
  std::vector<std::string> packFiles = config->getQLPKList();
  if (packFiles.empty()) {
    logger_->Log(0, "Cannot get any update xml files.");
    return ReturnCode::kNoPackFile;
  }
  if (!namespace_) {
    // Nothing to load into: the inventory step has not published its container.
    logger_->Log(0, "QueryController::runQuery() : no container namespace to load the update pack into.");
    return ReturnCode::kPackUnreadable;
  }
  // A descriptor or header that cannot be read ends with kPackUnreadable, 34 in the tests.
  if (!loadUpdateFiles(packFiles, latest_)) return ReturnCode::kPackUnreadable;
  logSchemaVersion();
  // The filters log a line for many updates and never wait: their lines
  // go out in few writes.
  NORXZPK20::TLogHold hold(*logger_);
  try {
    // false, so warnings about broken updates are also posted. Files without an id fail the query
    // only after all other files have loaded.
    if (!loadUpdateXmlFiles(false).empty()) return ReturnCode::kUpdateXmlError;
    filterGkp();
    if (filterNoQlpk() != 0) return ReturnCode::kInvalidCommandLine;
    if (!filter(machineType, osId, architecture)) return ReturnCode::kInvalidMachineType;
    // No update left after the machine-type/OS filter gives kNoApplicableUpdate, 76 in the tests.
    if (getUpdateElements().empty()) return ReturnCode::kNoApplicableUpdate;
    if (filterIncluded(includeIds_) != 0) return ReturnCode::kGenericFailure;
    // kGenericFailure is passed through; any other nonzero result becomes kConflictingArguments.
    if (int rc = filterExcluded(excludeIds_); rc != 0) return rc == ReturnCode::kGenericFailure ? ReturnCode::kGenericFailure : ReturnCode::kConflictingArguments;
    filterUpdateType(updateType_);
    if (!filterSupersedence()) return ReturnCode::kSupersededIncluded;
    removeDriverFileEntry(osId, architecture);
    applyNewOption();
  } catch (const TZPKException& e) {
    logger_->Log(0, std::string("QueryController::runQuery() : ") + e.what());
    return ReturnCode::kUpdateXmlError;
  } catch (const std::exception& e) {
    // Whatever else goes wrong on pack data ends the query, never the run.
    logger_->Log(0, std::string("QueryController::runQuery() : unexpected failure: ") + e.what());
    return ReturnCode::kUpdateXmlError;
  }
  return 0;
}

// Four names per update, in a fixed order, then the product's files. A refused name adds an empty
// entry, which keeps every update at four entries. Any exception while listing updates gives an
// empty list.
std::vector<std::string> QueryController::getUpdateFiles() {
  std::vector<std::string> files;
  auto add = [&](const std::string& name, const std::string& owner) {
    if (!isPlainFileName(name)) {
      logger_->Log(1, "QueryController::getUpdateFiles() : refused the file name '" + name +
                          "' of " + owner + ": it leaves the update-pack directory.");
      files.emplace_back();
      return;
    }
    files.push_back(name);
  };
  try {
    for (const Instance& update : getUpdateElements()) {
      std::string id = getPropertyString(update, "identificationCode");
      for (const char* name : {"readme", "revisionHistoryFile", "xmlFilename", "payload"}) {
        add(getPropertyString(update, name), id);
      }
    }
  } catch (const std::exception&) {
    return {};
  }
  std::vector<Instance> products;
  try {
    namespace_->EnumerateInstances(
        "ORXTAM_SystemUpdateProduct",
        [&products](const Instance& product) {
          products.push_back(product);
          return true;
        },
        NORXZPK20::kCIMEnumDeep);
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kNotFound) {
      logger_->Log(0, "ERROR: Couldn't find ORXTAM_SystemUpdateProduct!");
    }
  }
  // Zero or several products add no product entries. With latest, header.xml takes the place of
  // the product's three names.
  if (products.size() == 1) {
    if (latest_) {
      files.push_back("header.xml");
    } else {
      for (const char* name : {"readmeFilename", "changeHistoryFilename", "xmlFilename"}) {
        add(getPropertyString(products.front(), name), "the update pack");
      }
    }
  }
  return files;
}
