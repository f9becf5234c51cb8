#include "comparison/comparison_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList ComparisonController::getCommandOptions() {
  return {{"compare", ""},      {"co", ""},         {"update", ""},  {"up", ""},
          {"-l", " "},          {"--local", "="},   {"-r", ""},      {"--report", ""},
          {"-x", ""},           {"--xml", ""},      {"-u", ""},      {"--unattended", ""},
          {"--ignore-undetected", "="}, {"-s", " "}, {"--select", "="}, {"--noinventory", ""},
          {"-o", " "},          {"--linux-override", "="}, {"-f", " "}, {"--force", "="},
          {"--compare-help", ""}};
}

ControllerStepList ComparisonController::compareCommandSteps() {
  return {ControllerId::kInventory, ControllerId::kQuery, ControllerId::kComparison};
}

// The comparison step is not part of this build yet.
int ComparisonController::Start() {
  return finishUnbuiltStep(ControllerId::kComparison, "ComparisonController", "comparison");
}
