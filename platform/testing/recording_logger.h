/*
 * Records each Log and LogSecondary call as a (level, text) pair under a mutex, so a test can ask
 * Has whether an exact entry was logged from any thread. The other logger calls do nothing,
 * GetLevel reports 4, and there is no output file.
 */
#pragma once
// A logger for tests: keeps every entry with its level.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/zpkcore/logger.h"

class RecordingLogger : public NORXZPK20::ILogger {
 public:
  void Log(int level, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries.emplace_back(level, text);
  }
  void LogSecondary(int level, const std::string& text) override { Log(level, text); }
  void Flush() override {}
  int GetLevel() const override { return 4; }
  void SetLevel(int) override {}
  std::string GetOutputFile() const override { return {}; }
  NORXZPK20::TZPKStatusCode SetOutputFile(const std::string&) override { return {}; }

  bool Has(int level, const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [l, t] : entries) {
      if (l == level && t == text) return true;
    }
    return false;
  }

  std::vector<std::pair<int, std::string>> entries;

 private:
  // mutable so that the const Has can take the lock.
  mutable std::mutex mutex_;
};
