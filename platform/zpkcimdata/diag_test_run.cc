/*
 * Runs one diagnostic test entry as a separate process under a time limit and reports the run
 * twice. The short result is the verdict plus the last non-blank output line. The extended report
 * adds the command, start time, duration and output. Verdict turns the process outcome into text,
 * KeptOutput rejoins output the process runner truncated, and LastLine reads that kept text.
 */
#include "platform/zpkcimdata/diag_test_run.h"

#include <chrono>
#include <string_view>

#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {

namespace {

std::string Verdict(const TProcessResult& run, int timeLimitSeconds) {
  switch (run.outcome) {
    case TProcessResult::Outcome::kNotStarted: return "NOT RUN (" + run.error + ")";
    case TProcessResult::Outcome::kTimedOut:
      return "FAILED (no result after " + std::to_string(timeLimitSeconds) + " seconds)";
    case TProcessResult::Outcome::kSignaled:
      // The signal number is exitCode minus 128: an exitCode of 137 reports signal 9.
      return "FAILED (ended by signal " + std::to_string(run.exitCode - 128) + ")";
    case TProcessResult::Outcome::kExited:
      return run.exitCode == 0 ? "PASSED" : "FAILED (exit code " + std::to_string(run.exitCode) + ")";
    case TProcessResult::Outcome::kWaitFailed: return "FAILED (" + run.error + ")";
  }
  // Reached only for an outcome value outside the cases above.
  return "FAILED";
}

// The last line that is not blank, found from the end: a test that printed
// much is not split into lines for it.
std::string LastLine(std::string_view output) {
  size_t end = output.size();
  while (end > 0) {
    // Scans backwards from end: for "ok\n\n" the empty pieces after the two newlines are skipped
    // and "ok" is returned.
    size_t start = output.rfind('\n', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string line = Trim(std::string(output.substr(start, end - start)));
    if (!line.empty()) return line;
    end = start == 0 ? 0 : start - 1;
  }
  return "";
}

// The output as kept: whole, or its head and tail around a note of what was
// left out.
std::string KeptOutput(const TProcessResult& run) {
  // Output with no dropped bytes and no tail is kept exactly as received.
  if (run.droppedBytes == 0 && run.outputTail.empty()) return run.output;
  std::string text = run.output;
  if (!text.empty() && text.back() != '\n') text += "\n";
  return text + "[... " + std::to_string(run.droppedBytes) + " bytes of output left out ...]\n" +
         run.outputTail;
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
  const std::string output = KeptOutput(run);
  if (std::string last = LastLine(output); !last.empty()) outcome.result += "\n" + last;

  std::string command = request.program;
  // For display only: arguments are joined with single spaces and not quoted, while the process
  // itself received the vector.
  for (const auto& arg : request.args) command += " " + arg;
  outcome.extended = "Test: " + entry.name + "\nTarget: " + entry.target + "\nParameter: " +
                     parameter + "\nCommand: " + command + "\nStarted: " + started +
                     "\nDuration: " + std::to_string(ms) + " ms\nResult: " + verdict + "\nOutput:\n" +
                     output;
  // Ends the report with a newline even when the output did not.
  if (!output.empty() && output.back() != '\n') outcome.extended += "\n";
  return outcome;
}

}  // namespace NORXZPK20
