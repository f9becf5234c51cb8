/*
 * Answers process runs from scripted handlers instead of starting programs, forwarding file
 * services to the wrapped target. Script queues handlers per program name under the mutex.
 * RunProcess records each request, takes the next handler (or the default when none matches), runs
 * it outside the lock, and writes the result's output to the request's output file through the
 * target when one is named.
 */
#include "platform/zpkos/scripted_process_env.h"

#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {

TScriptedProcessEnv::TScriptedProcessEnv(TOSEnv* target)
    : TOSEnvWrapper(target), default_(NotStarted("not scripted")) {}

void TScriptedProcessEnv::Script(const std::string& program, TProcessResult result) {
  // A fixed result is stored as a handler that returns a copy of it.
  Script(program, [result](const TProcessRequest&) { return result; });
}

void TScriptedProcessEnv::Script(const std::string& program, THandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[program].push_back(std::move(handler));
}

void TScriptedProcessEnv::SetDefault(TProcessResult result) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_ = std::move(result);
}

std::vector<TProcessRequest> TScriptedProcessEnv::Runs() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy is returned, so callers never hold the list while runs go on.
  return runs_;
}

TProcessResult TScriptedProcessEnv::Exited(int code, std::string output) {
  TProcessResult result;
  result.outcome = TProcessResult::Outcome::kExited;
  result.exitCode = code;
  result.output = std::move(output);
  return result;
}

TProcessResult TScriptedProcessEnv::TimedOut(std::string output) {
  TProcessResult result;
  result.outcome = TProcessResult::Outcome::kTimedOut;
  // exitCode is set to what the real spawn returns on time-out.
  result.exitCode = TOSSpecific::kSpawnTimedOut;
  result.output = std::move(output);
  return result;
}

TProcessResult TScriptedProcessEnv::NotStarted(std::string reason) {
  TProcessResult result;
  result.outcome = TProcessResult::Outcome::kNotStarted;
  result.error = std::move(reason);
  return result;
}

TProcessResult TScriptedProcessEnv::RunProcess(const TProcessRequest& request) {
  THandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every request is recorded, even one that ends up with the default result.
    runs_.push_back(request);
    const std::string& program = request.program;
    auto it = scripts_.find(program);
    // Falls back to the last path component, so "/usr/bin/cat" matches a script for "cat"; without
    // a '/', npos + 1 wraps to 0 and the whole name is tried again.
    if (it == scripts_.end()) it = scripts_.find(program.substr(program.rfind('/') + 1));
    if (it == scripts_.end() || it->second.empty()) {
      TProcessResult result = default_;
      if (result.outcome == TProcessResult::Outcome::kNotStarted) {
        // A default start failure names the program, e.g. "tool: not scripted".
        result.error = program + ": " + result.error;
      }
      return result;
    }
    handler = it->second.front();
    // The last handler is never removed, so it answers every later run.
    if (it->second.size() > 1) it->second.pop_front();
  }
  TProcessResult result = handler(request);  // unlocked: it may run programs itself
  if (!request.outputFile.empty() && result.outcome != TProcessResult::Outcome::kNotStarted) {
    std::unique_ptr<TWritableFile> file;
    if (target()->OpenForWrite(request.outputFile, TWriteOptions{}, file) == 0) {
      file->Append(result.output);
      file->Close();
    }
    // The output is cleared, so, as with a real run, it appears only in the file.
    result.output.clear();
  }
  return result;
}

}  // namespace NORXZPK20
