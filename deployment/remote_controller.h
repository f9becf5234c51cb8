#pragma once
// Controller 7: runs a compare or update command on a remote system.

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class RemoteController : public QLXController {
 public:
  // The remote step.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of a remote compare or update: the remote run alone.
  static ControllerStepList remoteCommandSteps();
};
