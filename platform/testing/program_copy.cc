/*
 * Copies the built program directory into a fresh temporary directory and runs programs from that
 * copy through TOSSpecific::RunProcess. request() builds a process request with the copy as
 * working directory and QLPKI_LOGDIR appended; run() executes it. logs() joins the *.log files
 * found in logDir.
 */
#include "platform/testing/program_copy.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;

ProgramCopy::ProgramCopy(const std::string& prefix) : tmp_(prefix) {
  chmod(dir().c_str(), 0755);
  const char* source = std::getenv("QLPKI_PROGRAM_DIR");
  if (source == nullptr) {
    std::fprintf(stderr, "ProgramCopy: QLPKI_PROGRAM_DIR is not set\n");
    // Aborts rather than throwing, so a test run without the variable stops at once with this
    // message.
    std::abort();
  }
  // This overload of fs::copy throws std::filesystem::filesystem_error when the copy fails.
  fs::copy(source, programDir(), fs::copy_options::recursive);
  logDir = dir() + "/logs";
}

TProcessRequest ProgramCopy::request(const std::string& program, const Args& args, Env env,
                                     int timeLimitSeconds) const {
  TProcessRequest request;
  request.program = programDir() + "/" + program;
  request.args = args;
  request.timeLimitSeconds = timeLimitSeconds;
  request.workingDir = dir();
  // Appended after the caller's entries and taken from logDir as it is at the time of the call.
  env.emplace_back("QLPKI_LOGDIR", logDir);
  request.environment = std::move(env);
  return request;
}

TProcessResult ProgramCopy::run(const std::string& program, const Args& args, Env env,
                                int timeLimitSeconds) const {
  return TOSSpecific::RunProcess(request(program, args, std::move(env), timeLimitSeconds));
}

std::string ProgramCopy::logs() const {
  std::string text;
  std::error_code missing;
  // With an error_code, a missing logDir yields an end iterator, so the result is empty instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(logDir, missing)) {
    if (entry.path().extension() == ".log") text += ReadFile(entry.path().string());
  }
  return text;
}
