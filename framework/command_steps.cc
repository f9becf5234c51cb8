#include "framework/command_steps.h"

#include "framework/controller_ids.h"

ControllerStepList bootableCommandSteps() { return {ControllerId::kBootable}; }

ControllerStepList chooseCommandSteps(const std::string& word, bool remoteOptionGiven,
                                      const CommandStepLists& lists) {
  auto contains = [&word](const char* part) { return word.find(part) != std::string::npos; };
  if (contains("bo")) return bootableCommandSteps();
  if (contains("ac")) return lists.acquire;
  if (contains("up")) return remoteOptionGiven ? lists.remote : lists.update;
  if (contains("co")) return remoteOptionGiven ? lists.remote : lists.compare;
  if (contains("cv") || contains("tarvisle")) return lists.chassis;
  return {};
}
