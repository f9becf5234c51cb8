#include "deployment/update_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList UpdateController::getCommandOptions() {
  return {{"update", ""},  {"up", ""},           {"-l", " "},     {"--local", "="},
          {"--ignore-undetected", "="},           {"-s", " "},     {"--select", "="},
          {"--noinventory", ""}, {"-o", " "},     {"--linux-override", "="},
          {"-f", " "},     {"--force", "="},     {"--update-help", ""},
          {"-x", ""},      {"--xml", ""}};
}

ControllerStepList UpdateController::updateCommandSteps() {
  return {ControllerId::kInventory, ControllerId::kQuery, ControllerId::kComparison,
          ControllerId::kUpdate};
}

// The update step is not part of this build yet.
int UpdateController::Start() {
  return finishUnbuiltStep(ControllerId::kUpdate, "UpdateController", "update");
}
