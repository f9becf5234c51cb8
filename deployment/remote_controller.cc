#include "deployment/remote_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList RemoteController::getCommandOptions() {
  return {{"compare", ""},       {"co", ""},
          {"update", ""},        {"up", ""},
          {"--remote", "="},     {"--remote-user", "="},
          {"--remote-password", "="}, {"--remote-password-secure", "="},
          {"--remote-dir", "="}, {"--remote-semdestroy", ""}};
}

ControllerStepList RemoteController::remoteCommandSteps() { return {ControllerId::kRemote}; }

// The remote step is not part of this build yet.
int RemoteController::Start() {
  return finishUnbuiltStep(ControllerId::kRemote, "RemoteController", "remote");
}
