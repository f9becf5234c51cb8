#pragma once
// The diagnostics menu program: reads the console, prints the menus and
// texts, and leaves all real work to the data helper.

#include <cstdint>
#include <iostream>
#include <map>
#include <string>

#include "hkbcli/console_input.h"
#include "platform/zpkcimdata/cimdata_helper.h"

namespace hkbcli {

class TZpkCli {
 public:
  explicit TZpkCli(NORXZPK20::TCIMDataHelper* helper = NORXZPK20::TCIMDataHelper::GetCIMDataHelper(),
                   std::istream& in = std::cin, std::ostream& out = std::cout);
  virtual ~TZpkCli();  // clears the helper's instances
  TZpkCli(const TZpkCli&) = delete;
  TZpkCli& operator=(const TZpkCli&) = delete;

  // Always 0: the menus end on quit or at the end of the console input.
  int Run(int argc, const char* const argv[]);
  // No argument or one of one character: the menus; "auto": the automation
  // alone; "sol": serial-console mode and the menus; any other: the menus.
  int Dispatch(int argc, const char* const argv[]);

  void MainMenu();
  void DataCollectionMenu();
  void CollectSystemInformation();
  void DiagnosticsMenu();
  void ExecuteDiagnosticTest();
  void GetDiagnosticExtendedResults();
  // Asks the size of a tape read-write test and its confirmation; true with
  // `blocks` set only when the user answered "y" or "Y".
  bool AskTapeTestSize(const std::string& target, std::uint64_t& blocks);

  // Where the tape capacities are read (default tapeCap.tmp in the current directory).
  void SetTapeCapacityFile(std::string path) { tapeCapacityFile_ = std::move(path); }

 private:
  void TransferQuestion();
  // Clears the helper's tests and lists a fresh enumeration; the number of tests.
  size_t ListDiagnosticTests();
  // "Enter Number (type x to exit): "; false when the user typed x or X.
  bool ReadTestNumber(int& choice);
  void RunTests(size_t choice);
  std::string TapeCapacityLine() const;

  NORXZPK20::TCIMDataHelper* helper_;
  TConsole console_;
  std::ostream& out_;
  bool interactive_ = false;
  bool oem_ = false;
  std::string tapeCapacityFile_ = "tapeCap.tmp";
};

}  // namespace hkbcli
