#include "platform/zpkcimdata/cimdata_helper.h"

#include <iostream>
#include <sstream>

#include "platform/zpkcimdata/collector.h"
#include "platform/zpkcimdata/diag_test_run.h"
#include "platform/zpkcimdata/html_pages.h"
#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkcimdata/transfer.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

void Log(int level, const std::string& method, const std::string& text) {
  TRootObject::GetCoreLogger()->Log(level, "TCIMDataHelper::" + method + "() : " + text);
}

// The files a collection writes as its main result, newest name last.
bool IsCollectedFile(const std::string& name) {
  auto ends = [&](const std::string& suffix) {
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return name.rfind("ZPK_", 0) == 0 && (ends(".xml.gz") || ends(".xml"));
}

}  // namespace

TCIMDataHelper* TCIMDataHelper::GetCIMDataHelper() {
  static TCIMDataHelper helper(
      TCIMDataSettings::Load(TCIMDataSettings::DefaultPath(), TOSSpecific::GetProgramDir()));
  return &helper;
}

TCIMDataHelper::TCIMDataHelper(TCIMDataSettings settings)
    : settings_(std::move(settings)), console_(&std::cout) {
  for (const auto& warning : settings_.warnings) Log(1, "TCIMDataHelper", "settings " + warning);
}

void TCIMDataHelper::ClearInstances() {
  instances_.clear();
  collected_ = false;
  tests_.clear();
  extendedResults_.clear();
}

int TCIMDataHelper::RunAutomation() {
  Log(2, "RunAutomation", "collecting");
  int result = Collect({});
  if (result == 0 && !settings_.transferDestination.empty()) result = TransferToORX();
  return result;
}

int TCIMDataHelper::HelperUpdateIsSupport() { return 0; }

int TCIMDataHelper::Collect(const std::vector<std::string>& options) {
  TCollectOptions parsed = TCollectOptions::FromWords(options);
  TCollectOutcome outcome =
      CollectSystemInformation(MachinePlugins("", TOSSpecific::GetProgramDir()), parsed,
                               settings_.outputDir, *console_);
  for (const auto& path : outcome.written) *console_ << "Written: " << path << "\n";
  if (!outcome.ok) {
    Log(0, "Collect", outcome.error);
    *console_ << "Collection failed: " << outcome.error << "\n";
    return 1;
  }
  instances_ = std::move(outcome.data);
  collected_ = true;
  lastDataFile_ = outcome.dataFile;
  Log(2, "Collect", "wrote " + outcome.dataFile);
  *console_ << "System information collected.\n";
  return 0;
}

std::vector<std::string> TCIMDataHelper::ParseChoice(const std::string& text) const {
  std::vector<std::string> words;
  for (const auto& field : SplitFields(text, ',')) {
    std::string word = Trim(field);
    size_t start = word.find_first_not_of('-');
    if (start == std::string::npos) continue;
    words.push_back(word.substr(start));
  }
  return words;
}

std::string TCIMDataHelper::NewestCollectedFile() const {
  if (!lastDataFile_.empty() && TOSSpecific::FileExists(lastDataFile_)) return lastDataFile_;
  std::string newest;
  try {
    for (const auto& name : TOSSpecific::ListDir(settings_.outputDir)) {
      if (IsCollectedFile(name)) newest = name;  // sorted: the newest time stamp is last
    }
  } catch (const TZPKException&) {
    return "";
  }
  return newest.empty() ? "" : settings_.outputDir + TOSSpecific::kFileSeparator + newest;
}

int TCIMDataHelper::TransferToORX() {
  if (settings_.transferDestination.empty()) {
    *console_ << "No transfer destination is set (TransferDestination in "
              << TCIMDataSettings::DefaultPath() << ").\n";
    return 1;
  }
  const std::string file = NewestCollectedFile();
  if (file.empty()) {
    *console_ << "No collected system information to send: collect it first.\n";
    return 1;
  }
  *console_ << "Sending " << file << "\n";
  TTransferResult result = TransferFile(file, settings_.transferDestination);
  if (!result.ok) {
    Log(0, "TransferToORX", result.target + ": " + result.message);
    *console_ << "Transfer failed: " << result.message << "\n";
    return 1;
  }
  Log(2, "TransferToORX", "sent " + file + " to " + result.target);
  *console_ << "Sent to " << result.target << "\n";
  return 0;
}

const TCollectedData& TCIMDataHelper::Instances() {
  if (!collected_) {
    instances_ = GatherInstances(MachinePlugins("", TOSSpecific::GetProgramDir()));
    collected_ = true;
  }
  return instances_;
}

std::string TCIMDataHelper::GetHTMLPage(const std::string& pageName) {
  if (auto page = HTMLPage(Instances(), pageName)) return *page;
  return "No page named " + pageName;
}

void TCIMDataHelper::ZPKei(const std::string& className) {
  size_t count = 0;
  for (const auto& instance : Instances()) {
    if (instance.className != className) continue;
    ++count;
    *console_ << instance.className << "\n";
    for (const auto& property : instance.properties) {
      *console_ << "  " << property.name << " = " << property.value << "\n";
    }
    *console_ << "\n";
  }
  if (count == 0) *console_ << "No instances of class " << className << "\n";
}

void TCIMDataHelper::ZPKeiHttp() { *console_ << HTMLAllInstances(Instances()); }

std::string TCIMDataHelper::EnumerateDiagTests(const std::string& mode, bool interactive) {
  TDiagTestList list = LoadDiagTestList(settings_.testList, TOSSpecific::GetProgramDir());
  for (const auto& warning : list.warnings) Log(1, "EnumerateDiagTests", warning);
  Log(4, "EnumerateDiagTests", "mode " + mode + (interactive ? ", interactive" : ""));
  std::string text;
  for (const auto& entry : list.entries) {
    if (!TOSSpecific::FileExists(entry.program)) {
      Log(3, "EnumerateDiagTests", entry.name + ": no program " + entry.program);
      continue;
    }
    text += entry.name + "|" + entry.target + "|" + entry.parameter + "\n";
  }
  return text;
}

std::vector<TDiagTestRecord> TCIMDataHelper::ParseTests(const std::string& text) {
  std::vector<TDiagTestRecord> records;
  for (const auto& line : SplitLines(text)) {
    std::vector<std::string> fields = SplitFields(line, '|');
    if (fields.size() == 3) records.push_back(fields);
  }
  tests_ = records;
  return records;
}

void TCIMDataHelper::ListTests(const std::vector<TDiagTestRecord>& tests) {
  constexpr size_t kColumn = 50;
  for (size_t i = 0; i < tests.size(); ++i) {
    std::string cell = std::to_string(i + 1) + " " + tests[i][0] + " (" + tests[i][1] + ")";
    bool right = i % 2 == 1;
    if (right) {
      *console_ << cell << "\n";
    } else {
      // A left cell is padded to the column, so the next cell starts at 50.
      *console_ << cell << std::string(cell.size() < kColumn ? kColumn - cell.size() : 1, ' ');
    }
  }
}

std::string TCIMDataHelper::ExecuteDiagTest(const std::string& spec, const std::string& parameter,
                                            bool interactive) {
  TDiagTestList list = LoadDiagTestList(settings_.testList, TOSSpecific::GetProgramDir());
  for (const auto& entry : list.entries) {
    if (entry.Spec() != spec) continue;
    Log(2, "ExecuteDiagTest", "running " + entry.name + " for " + entry.target +
                                  (interactive ? "" : " (automation)"));
    TDiagTestOutcome outcome = RunDiagTest(entry, parameter, settings_.testTimeLimitSeconds);
    Log(2, "ExecuteDiagTest", entry.name + ": " + outcome.result);
    extendedResults_[spec] = outcome.extended;
    return outcome.result;
  }
  Log(1, "ExecuteDiagTest", "no test " + spec + " in " + settings_.testList);
  return "Test Result: NOT RUN (no such test in the test list)";
}

std::string TCIMDataHelper::GetExtendedResults(const std::string& spec, bool) {
  auto found = extendedResults_.find(spec);
  if (found != extendedResults_.end()) return found->second;
  return "No results for this test yet: run it first.";
}

}  // namespace NORXZPK20
