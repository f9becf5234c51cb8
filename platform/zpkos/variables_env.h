#pragma once
// Environment variables for tests: variables set or hidden here are what the
// seam (TOSSpecific::GetEnv/SetEnv) answers, and set ones reach the programs
// started through it; the environment of the test process is never changed.
// Every other variable and service comes from `target`.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

class TVariablesEnv : public TOSEnvWrapper {
 public:
  explicit TVariablesEnv(TOSEnv* target = TOSEnv::Posix());

  void Set(const std::string& name, const std::string& value);
  // Reads as absent from now on, whatever the process environment holds.
  void Hide(const std::string& name);

  std::optional<std::string> GetVariable(const std::string& name) override;
  int SetVariable(const std::string& name, const std::string& value) override;
  TProcessResult RunProcess(const TProcessRequest& request) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> variables_;  // nullopt: hidden
};

}  // namespace NORXZPK20
