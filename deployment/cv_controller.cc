#include "deployment/cv_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList CVController::getCommandOptions() {
  return {{"cv", ""},           {"tarvisle", ""},      {"-s", ""},           {"--scan", ""},
          {"-m", ""},           {"--mm", ""},          {"-i", ""},           {"--io", ""},
          {"--convert", ""},    {"--mm-address", "="}, {"--mm-user", "="},   {"--mm-password", "="},
          {"--mm-password-secure", "="},               {"--mm-file", "="},   {"--mm-file2", "="},
          {"--mm-force", ""},   {"--response", "="},   {"--script", "="},    {"--io-bay", "="},
          {"--io-user", "="},   {"--io-password", "="}, {"--io-password-secure", "="},
          {"--local", "="},     {"-l", " "},           {"--io-file", "="},   {"--io-file2", "="},
          {"-a", ""},           {"--all", ""},         {"--verbose", ""},    {"--tarvisle-help", ""},
          {"-NSSM", ""},        {"-RSSM", ""},         {"-DSS_1", ""},       {"-DSS_2", ""}};
}

ControllerStepList CVController::chassisCommandSteps() { return {ControllerId::kChassis}; }

// The chassis step is not part of this build yet.
int CVController::Start() {
  return finishUnbuiltStep(ControllerId::kChassis, "CVController", "chassis");
}
