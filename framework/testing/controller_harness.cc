#include "framework/testing/controller_harness.h"

#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;

// `work` is declared before `logFile_`, so it is built first and its path is ready here.
ControllerHarness::ControllerHarness(const std::string& name, const std::string& logName)
    : work(name), logFile_(work.path() + "/" + logName) {
  TRootObject::GetCoreLogger()->SetLevel(4);
  TRootObject::GetCoreLogger()->SetOutputFile(logFile_);
}

ControllerHarness::~ControllerHarness() {
  // An empty `previousDir_` means Enter was never called, so there is nothing to restore.
  if (!previousDir_.empty()) TOSSpecific::SetCurrentDir(previousDir_);
}

std::unique_ptr<configurationModel> ControllerHarness::Configuration(
    const std::vector<std::string>& arguments, const std::vector<ControllerOptionList>& options) {
  // The program name goes in as argv[0], ahead of the given arguments.
  std::vector<std::string> args{"qlpki_cli"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<const char*> argv;
  // The pointers point into `args`, which lives until this function returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  auto config = std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
  for (const ControllerOptionList& list : options) config->processControllerArguments(list);
  return config;
}

std::vector<std::unique_ptr<UIMessage>> ControllerHarness::TakeMessages(IUIThread& ui) {
  std::vector<std::unique_ptr<UIMessage>> messages;
  while (auto message = ui.getNextIncomingMessage()) messages.push_back(std::move(message));
  return messages;
}

void ControllerHarness::Enter(const std::string& dir) {
  // Only the first Enter records the directory, so several calls still restore the one the test
  // started in.
  if (previousDir_.empty()) previousDir_ = TOSSpecific::GetCurrentDir();
  TOSSpecific::SetCurrentDir(dir.empty() ? work.path() : dir);
}

std::string ControllerHarness::LogText() const {
  // Flushed first, so the file holds everything logged so far.
  TRootObject::GetCoreLogger()->Flush();
  return ReadFile(logFile_);
}
