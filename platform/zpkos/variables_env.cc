/*
 * Overlays variables on a wrapped TOSEnv: a mutex-guarded map holds set values, or nullopt for
 * hidden names. GetVariable answers from the map first and falls to the target only for names
 * never set or hidden. RunProcess passes set values to the child's environment unless the request
 * names them itself.
 */
#include "platform/zpkos/variables_env.h"

#include <algorithm>
#include <cerrno>

namespace NORXZPK20 {

TVariablesEnv::TVariablesEnv(TOSEnv* target) : TOSEnvWrapper(target) {}

void TVariablesEnv::Set(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  variables_[name] = value;
}

void TVariablesEnv::Hide(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  variables_[name] = std::nullopt;
}

std::optional<std::string> TVariablesEnv::GetVariable(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = variables_.find(name);
    // A hidden name returns nullopt here and never reaches the target.
    if (it != variables_.end()) return it->second;
  }
  return TOSEnvWrapper::GetVariable(name);
}

int TVariablesEnv::SetVariable(const std::string& name, const std::string& value) {
  // An empty name or one containing '=' cannot form NAME=value.
  if (name.empty() || name.find('=') != std::string::npos) return EINVAL;
  Set(name, value);
  return 0;
}

TProcessResult TVariablesEnv::RunProcess(const TProcessRequest& request) {
  TProcessRequest withVariables = request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [name, value] : variables_) {
      // Hidden names add nothing to the child's environment.
      if (!value) continue;
      // What the request itself sets wins, as over the process environment.
      const bool given = std::any_of(request.environment.begin(), request.environment.end(),
                                     [&](const auto& entry) { return entry.first == name; });
      if (!given) withVariables.environment.emplace_back(name, *value);
    }
  }
  // The copy carries the added variables; the caller's request is unchanged.
  return TOSEnvWrapper::RunProcess(withVariables);
}

}  // namespace NORXZPK20
