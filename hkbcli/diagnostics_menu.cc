// The diagnostics menu of TZpkCli: listing, running and looping the tests,
// the tape read-write size dialogue, and the extended results.

#include <map>
#include <string>

#include "hkbcli/tape_test_size.h"
#include "hkbcli/zpk_cli.h"
#include "platform/text/text.h"
#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace hkbcli {

namespace {

// Passed both when enumerating the tests and as the parameter of every test except a tape
// read-write test.
const char* const kTestMode = "normal";
const std::string kDashes(98, '-');

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool IsReadWriteTest(const std::string& name) { return Contains(name, "RW Test"); }
bool IsI2CTest(const std::string& name) { return Contains(name, "I2C Test"); }
// Only these two names are held to a single run in the loop below. Other names containing "I2C
// Test" run on every loop when chosen through "run all".
bool IsOnceOnlyI2CTest(const std::string& name) {
  return name == "BMC I2C Test" || name == "XRQ I2C Test";
}

// Joins the first three fields of a record with commas, and this joined form is what the helper's
// run and result calls receive.
std::string Spec(const NORXZPK20::TDiagTestRecord& test) {
  return test[0] + "," + test[1] + "," + test[2];
}

}  // namespace

void TZpkCli::DiagnosticsMenu() {
  for (;;) {
    out_ << "\n"
         << "Diagnostics: \n\n"
         << "1 - Enumerate Available Diagnostic Tests.\n"
         << "2 - Execute Diagnostic Test.\n"
         << "3 - Get Diagnostic Extend Results.\n"
         << "4 - Quit to previous menu.\n\n";
    switch (console_.ReadNumber()) {
      case 1:
        ListDiagnosticTests();
        out_ << "\n" << kDashes << "\n";
        break;
      case 2: ExecuteDiagnosticTest(); break;
      case 3: GetDiagnosticExtendedResults(); break;
      case 4: return;
      default: out_ << "Invalid Option\n\n";
    }
  }
}

size_t TZpkCli::ListDiagnosticTests() {
  // The returned count is the size of the test vector after ListTests. Clearing it first keeps
  // entries from an earlier listing out of that count.
  helper_->GetTestVector().clear();
  const std::string text = helper_->EnumerateDiagTests(kTestMode, interactive_);
  helper_->ListTests(helper_->ParseTests(text));
  return helper_->GetTestVector().size();
}

bool TZpkCli::ReadTestNumber(int& choice) {
  const std::string line = console_.ReadLine("Enter Number (type x to exit): ");
  if (line == "x" || line == "X") return false;
  const std::int64_t number = NORXZPK20::LeadingNumber(line);
  // Any value outside 0..1000000 becomes -1, and text with no number reads as 0, so both fail the
  // caller's range check as "Invalid Test".
  choice = number < 0 || number > 1000000 ? -1 : static_cast<int>(number);
  return true;
}

void TZpkCli::ExecuteDiagnosticTest() {
  for (;;) {
    const size_t n = ListDiagnosticTests();
    // When the count is even, 50 spaces go out before the next entry.
    if (n % 2 == 0) out_ << std::string(50, ' ');
    if (n == 0) {
      out_ << "No available Tests for this machine\n";
    } else {
      // The extra number n+1 means "Run All Tests". RunTests recognises it by comparing the choice
      // with the vector size.
      out_ << n + 1 << " Run All Tests\n";
    }
    out_ << kDashes << "\n";
    int choice = 0;
    if (!ReadTestNumber(choice)) {
      out_ << "\n";
      return;
    }
    if (choice < 1 || static_cast<size_t>(choice) > n + 1) {
      out_ << "Invalid Test\n";
      continue;
    }
    RunTests(static_cast<size_t>(choice));
  }
}

void TZpkCli::RunTests(size_t choice) {
  // The records are taken by value, so the run works on one fixed list even though the helper's
  // vector may be refilled.
  const std::vector<NORXZPK20::TDiagTestRecord> tests = helper_->GetTestVector();
  const size_t n = tests.size();
  const bool all = choice == n + 1;
  // Holds only the read-write tests whose size the user confirmed. A read-write test missing from
  // this map is skipped in the run loop.
  std::map<size_t, std::uint64_t> approved;  // test index -> block count

  if (all) {
    bool asked = false;
    for (size_t i = 0; i < n; ++i) {
      if (!IsReadWriteTest(tests[i][0])) continue;
      if (!asked) {
        out_ << "A tape quantity(MB) parameter is needed for all available Tape RW test\n";
        asked = true;
      }
      std::uint64_t blocks = 0;
      if (AskTapeTestSize(tests[i][1], blocks)) approved[i] = blocks;
    }
  } else if (IsReadWriteTest(tests[choice - 1][0])) {
    std::uint64_t blocks = 0;
    // If a single read-write test is refused, the method returns without running anything and
    // without the "Press Enter" pause.
    if (!AskTapeTestSize(tests[choice - 1][1], blocks)) return;
    approved[choice - 1] = blocks;
  }

  int loops = 1;
  if (all) {
    std::string note;
    int parts = 0;
    bool i2cSeen = false, rwSeen = false;
    for (const auto& test : tests) {
      std::string part;
      // The note names the first I2C test and the first read-write test. The read-write part is
      // added only if some size was approved, which gives, for example, "'I2C Test' & 'Tape RW
      // Test' are involved in all test."
      if (!i2cSeen && IsI2CTest(test[0])) {
        i2cSeen = true;
        part = "'I2C Test'";
      } else if (!rwSeen && IsReadWriteTest(test[0])) {
        rwSeen = true;
        if (!approved.empty()) part = "'Tape RW Test'";
      }
      if (part.empty()) continue;
      note += (parts++ == 0 ? "" : " & ") + part;
    }
    if (parts > 0) {
      out_ << note << (parts == 1 ? " is involved in all test." : " are involved in all test.") << "\n"
           << note << " will only execute once, user still can specify loops for the rest tests.\n";
    }
  }
  const std::string chosenName = all ? std::string() : tests[choice - 1][0];
  // A single I2C or read-write test runs once, so the loop count is asked only for "run all" or
  // for another kind of test.
  if (all || (!IsI2CTest(chosenName) && !IsReadWriteTest(chosenName))) {
    const std::int64_t answer = NORXZPK20::LeadingNumber(console_.ReadWordAsked("Number of Loops (1-25): "));
    // An answer such as "0", "30" or "abc" aborts the whole run, and no test is executed.
    if (answer < 1 || answer > 25) {
      out_ << "Invalid Number\n";
      return;
    }
    loops = static_cast<int>(answer);
  }

  for (int k = 1; k <= loops; ++k) {
    for (size_t i = all ? 0 : choice - 1; i < (all ? n : choice); ++i) {
      const auto& test = tests[i];
      const bool readWrite = IsReadWriteTest(test[0]);
      // A read-write test runs only in the first loop and only if it is in the map. That check is
      // also what makes approved[i] below read an existing entry.
      if (readWrite && (k > 1 || approved.count(i) == 0)) continue;
      if (IsOnceOnlyI2CTest(test[0]) && k > 1) continue;
      // The "of" count shown is 1 for tests that run once. For example, with 3 loops, the two
      // once-only I2C tests print "Test 1 of 1", while the rest print "Test k of 3".
      const int of = IsOnceOnlyI2CTest(test[0]) || readWrite ? 1 : loops;
      out_ << "Running " << test[0] << " for " << test[1] << "\n"
           << "Test " << k << " of " << of << "\n";
      const std::string parameter =
          readWrite ? test[2] + " : Tape RW Test|0|" + std::to_string(approved[i]) : kTestMode;
      out_ << helper_->ExecuteDiagTest(Spec(test), parameter, interactive_) << "\n\n";
    }
  }
  out_ << "Press Enter To Continue...";
  console_.ReadCharacter();
}

std::string TZpkCli::TapeCapacityLine() const {
  try {
    std::string text = NORXZPK20::TOSSpecific::CaptureFileLoader(tapeCapacityFile_, false);
    std::string_view line;
    // Only the first line of the capacity file is used.
    NORXZPK20::LineCursor(text).Next(line);
    return std::string(line);
  } catch (const NORXZPK20::TZPKException&) {
    return "";  // no file: no tape with a medium
  }
}

bool TZpkCli::AskTapeTestSize(const std::string& target, std::uint64_t& blocks) {
  // This value is set before any early return, so a refused or impossible test still leaves blocks
  // at 1.
  blocks = 1;
  const std::int64_t capacity = TapeCapacityMB(TapeCapacityLine(), target);
  // A capacity of 0 or less means no medium or no read-write support for this target, and the
  // dialogue stops before asking for a size.
  if (capacity <= 0) {
    out_ << "\nNo medium or not support RW test in " << target << ". Please check again.\n";
    return false;
  }
  out_ << "Enter the quantity of MB you want to test for tape " << target
       << " (\"full\" is to test the complete cartridge):";
  // The first word of the answer is passed on together with the capacity; the prompt offers "full"
  // for the whole cartridge. TapeTestSize turns it into the time estimate and the block count used
  // below.
  const TTapeTestSize size = TapeTestSize(console_.ReadWord(), capacity);
  out_ << "RW test for tape " << target << " will take approximately " << size.minutes
       << " minutes and will overwrite any data on the tape media. "
       << "Are you sure you want to continue. Y/N?";
  const std::string answer = console_.ReadWordOnce();
  // The test overwrites the medium: only an explicit yes lets it run.
  if (answer != "y" && answer != "Y") return false;
  blocks = size.blocks;
  return true;
}

void TZpkCli::GetDiagnosticExtendedResults() {
  for (;;) {
    const size_t n = ListDiagnosticTests();
    out_ << "\n" << kDashes << "\n";
    int choice = 0;
    if (!ReadTestNumber(choice)) return;
    // Unlike the run menu, only 1..n is accepted here, because there is no "all" entry.
    if (choice < 1 || static_cast<size_t>(choice) > n) {
      out_ << "Invalid Test\n";
      continue;
    }
    const auto& test = helper_->GetTestVector()[static_cast<size_t>(choice) - 1];
    out_ << helper_->GetExtendedResults(Spec(test), interactive_) << "\n\n";
    out_ << "Press Enter To Continue...";
    console_.ReadCharacter();
  }
}

}  // namespace hkbcli
