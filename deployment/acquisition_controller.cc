#include "deployment/acquisition_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList AcquisitionController::getCommandOptions() {
  return {{"acquire", ""},
          {"ac", ""},
          {"-l", " "},
          {"--local", "="},
          {"-m", " "},
          {"--machine-type", "="},
          {"-o", " "},
          {"--os", "="},
          {"-L", ""},
          {"--latest", ""},
          {"-i", " "},
          {"--id", "="},
          {"-r", ""},
          {"--report", ""},
          {"--check-update", ""},
          {"--meta-only", ""},
          {"-x", ""},
          {"--xml", ""},
          {"--proxy-address", "="},
          {"--proxy-port", "="},
          {"--proxy-user", "="},
          {"--proxy-password", "="},
          {"--proxy-password-secure", "="},
          {"--no-proxy", ""},
          {"--preview-user", "="},
          {"--preview-password", "="},
          {"--preview-password-secure", "="},
          {"--unattended", ""},
          {"-u", ""},
          {"--acquire-help", ""}};
}

ControllerStepList AcquisitionController::acquireCommandSteps() { return {ControllerId::kAcquisition}; }

// The acquire step is not part of this build yet.
int AcquisitionController::Start() {
  return finishUnbuiltStep(ControllerId::kAcquisition, "AcquisitionController", "acquire");
}
