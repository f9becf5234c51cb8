#pragma once
// The data helper of the diagnostics menu: collects the machine's system
// information into CIM-XML files, offers and runs the diagnostic tests of
// the test list, and sends collected data to the configured destination.
// Texts meant for the user go to the console stream (std::cout unless set);
// failures are reported there and in the core log, never thrown.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/zpkcimdata/cimdata_settings.h"
#include "platform/zpkcimdata/collected_data.h"
#include "platform/zpkcimdata/diag_test_list.h"

namespace NORXZPK20 {

// One offered test: [0] name, [1] target, [2] parameter.
using TDiagTestRecord = std::vector<std::string>;

class TCIMDataHelper {
 public:
  // The process-wide helper, with the settings of TCIMDataSettings::DefaultPath().
  static TCIMDataHelper* GetCIMDataHelper();

  explicit TCIMDataHelper(TCIMDataSettings settings);
  TCIMDataHelper(const TCIMDataHelper&) = delete;
  TCIMDataHelper& operator=(const TCIMDataHelper&) = delete;

  void SetConsole(std::ostream& console) { console_ = &console; }
  const TCIMDataSettings& GetSettings() const { return settings_; }

  bool IsOEM() const { return settings_.oem; }
  // Forgets the instances of the last collection and the test results.
  void ClearInstances();
  // Collects with the default options, then transfers when a destination is
  // set. 0 when every step succeeded, else 1.
  int RunAutomation();
  // This build cannot update the helper itself: always 0 (not supported).
  int HelperUpdateIsSupport();

  // Collects the system information; the words are "x", "v", "dumpxml" and
  // "debug" (see collector.h), others are ignored. 0 on success, else 1.
  int Collect(const std::vector<std::string>& options);
  // The words of a comma-separated option text, trimmed, leading dashes removed,
  // empty words dropped: "-v,-dumpxml," gives {"v", "dumpxml"}.
  std::vector<std::string> ParseChoice(const std::string& text) const;
  // Sends the newest collected file to the destination. 0 on success, else 1.
  int TransferToORX();
  // An HTML page of the collected instances by name: "index" or a class
  // name, ".html" optional; a short message when there is no such page.
  std::string GetHTMLPage(const std::string& pageName);
  // Prints the instances of one class.
  void ZPKei(const std::string& className);
  // Prints every instance as one HTML document.
  void ZPKeiHttp();

  // --- diagnostic tests
  std::vector<TDiagTestRecord>& GetTestVector() { return tests_; }
  // One line "name|target|parameter" per test of the list whose program exists.
  std::string EnumerateDiagTests(const std::string& mode, bool interactive);
  // The records of the lines of `text` that have exactly three fields; they
  // also become the test vector.
  std::vector<TDiagTestRecord> ParseTests(const std::string& text);
  // Prints the records numbered from 1, two to a line in columns of 50.
  void ListTests(const std::vector<TDiagTestRecord>& tests);
  // Runs the test named by `spec` (name,target,parameter) with `parameter`.
  std::string ExecuteDiagTest(const std::string& spec, const std::string& parameter,
                              bool interactive);
  // The full report of the last run of the test named by `spec`.
  std::string GetExtendedResults(const std::string& spec, bool interactive);

 private:
  // The instances of the last collection, collecting them when there are none.
  const TCollectedData& Instances();
  std::string NewestCollectedFile() const;

  TCIMDataSettings settings_;
  std::ostream* console_;
  TCollectedData instances_;
  bool collected_ = false;
  std::string lastDataFile_;
  std::vector<TDiagTestRecord> tests_;
  std::map<std::string, std::string> extendedResults_;  // by test spec
};

}  // namespace NORXZPK20
