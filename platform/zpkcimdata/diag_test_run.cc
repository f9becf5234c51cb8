#include "platform/zpkcimdata/diag_test_run.h"

#include <chrono>

#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkcore/os_specific.h"

namespace NORXZPK20 {

namespace {

std::string Verdict(const TProcessResult& run, int timeLimitSeconds) {
  switch (run.outcome) {
    case TProcessResult::Outcome::kNotStarted: return "NOT RUN (" + run.error + ")";
    case TProcessResult::Outcome::kTimedOut:
      return "FAILED (no result after " + std::to_string(timeLimitSeconds) + " seconds)";
    case TProcessResult::Outcome::kSignaled:
      return "FAILED (ended by signal " + std::to_string(run.exitCode - 128) + ")";
    case TProcessResult::Outcome::kExited:
      return run.exitCode == 0 ? "PASSED" : "FAILED (exit code " + std::to_string(run.exitCode) + ")";
    case TProcessResult::Outcome::kWaitFailed: return "FAILED (" + run.error + ")";
  }
  return "FAILED";
}

std::string LastLine(const std::string& output) {
  std::vector<std::string> lines = SplitLines(output);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string line = Trim(*it);
    if (!line.empty()) return line;
  }
  return "";
}

}  // namespace

TDiagTestOutcome RunDiagTest(const TDiagTestEntry& entry, const std::string& parameter,
                             int timeLimitSeconds) {
  TProcessRequest request;
  request.program = entry.program;
  request.args = ExpandArguments(entry, parameter);
  request.timeLimitSeconds = timeLimitSeconds;

  const std::string started = TOSSpecific::GetLocalTime().ToString();
  auto begin = std::chrono::steady_clock::now();
  TProcessResult run = TOSSpecific::RunProcess(request);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  begin).count();

  TDiagTestOutcome outcome;
  const std::string verdict = Verdict(run, timeLimitSeconds);
  outcome.result = "Test Result: " + verdict;
  if (std::string last = LastLine(run.output); !last.empty()) outcome.result += "\n" + last;

  std::string command = request.program;
  for (const auto& arg : request.args) command += " " + arg;
  outcome.extended = "Test: " + entry.name + "\nTarget: " + entry.target + "\nParameter: " +
                     parameter + "\nCommand: " + command + "\nStarted: " + started +
                     "\nDuration: " + std::to_string(ms) + " ms\nResult: " + verdict + "\nOutput:\n" +
                     run.output;
  if (!run.output.empty() && run.output.back() != '\n') outcome.extended += "\n";
  return outcome;
}

}  // namespace NORXZPK20
