/*
 * Starts one program for the update step through TOSSpecific::RunProcess, with no time limit, and
 * folds its outcome into an UpdateProcessResult.
 */
#include "deployment/update_process.h"

#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;

UpdateProcessResult RunUpdateProcess(const std::string& program, const std::vector<std::string>& args,
                                     const ChildEnvironment& environment,
                                     const std::string& workingDir) {
  TProcessRequest request;
  request.program = NORXZPK20::TrimRight(program, " \t");
  request.args = args;
  // A negative limit means no time limit.
  request.timeLimitSeconds = -1;
  // Bare names are looked for in the working directory first.
  request.workingDir = workingDir.empty() ? TOSSpecific::GetCurrentDir() : workingDir;
  request.environment = environment;
  TProcessResult result = TOSSpecific::RunProcess(request);
  UpdateProcessResult run;
  // A program that never started reports -1 and the error text, so only `started` tells a failed
  // start from a real exit code.
  run.started = result.outcome != TProcessResult::Outcome::kNotStarted;
  run.exitCode = run.started ? result.exitCode : -1;
  run.output = run.started ? result.output : result.error;
  return run;
}
