#pragma once
// Where the remote library's lines go: its own lines to the log, the remote
// program's output to the console.

#include <string>

#include "platform/remoteql/remote_interface.h"

class QLXController;

// Library lines: output at level 3, errors at level 1 of the core logger.
class RemoteLog : public ReHKB::RemoteOutput {
 public:
  void outputLine(const std::string& line) override;
  void errorLine(const std::string& line) override;
};

// The remote program's output and error lines, posted to the console.
class RemoteExecutionOutput : public ReHKB::RemoteOutput {
 public:
  explicit RemoteExecutionOutput(QLXController& controller) : controller_(controller) {}
  void outputLine(const std::string& line) override;
  void errorLine(const std::string& line) override;

 private:
  QLXController& controller_;
};
