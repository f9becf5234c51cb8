#pragma once
// One run of a diagnostic test program and the texts that report it. The
// program's exit code decides: 0 passed, anything else failed.

#include <string>

#include "platform/zpkcimdata/diag_test_list.h"

namespace NORXZPK20 {

struct TDiagTestOutcome {
  std::string result;    // "Test Result: PASSED" (or FAILED / NOT RUN ...) and the last output line
  std::string extended;  // test, target, parameter, command, start, duration, result and all output
};

TDiagTestOutcome RunDiagTest(const TDiagTestEntry& entry, const std::string& parameter,
                             int timeLimitSeconds);

}  // namespace NORXZPK20
