#pragma once
// A process runner for tests: no program is started. Every request is
// recorded (program as given, arguments, environment additions, working
// directory, time limit) and answered with the result scripted for its
// program: an exit code with output, a time-out, or a start failure. Other
// services are forwarded to `target` (the real system, or a TMemoryOSEnv).

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

class TScriptedProcessEnv : public TOSEnvWrapper {
 public:
  using THandler = std::function<TProcessResult(const TProcessRequest&)>;

  explicit TScriptedProcessEnv(TOSEnv* target = TOSEnv::Posix());

  // Results for runs of `program`: a request matches when its program, or
  // the last part of its program path, equals `program`. Each run takes the
  // next scripted result; the last one repeats.
  void Script(const std::string& program, TProcessResult result);
  // A computed result; the handler may also act (write files through
  // TOSSpecific) as the real program would.
  void Script(const std::string& program, THandler handler);
  // What an unscripted program gets; by default a start failure.
  void SetDefault(TProcessResult result);

  // Every request so far, in order.
  std::vector<TProcessRequest> Runs();

  static TProcessResult Exited(int code, std::string output = "");
  static TProcessResult TimedOut(std::string output = "");
  static TProcessResult NotStarted(std::string reason);

  // When the request names an output file, the scripted output is written
  // there (through the target) instead of being returned.
  TProcessResult RunProcess(const TProcessRequest& request) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<THandler>> scripts_;
  TProcessResult default_;
  std::vector<TProcessRequest> runs_;
};

}  // namespace NORXZPK20
