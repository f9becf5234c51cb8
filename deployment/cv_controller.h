#pragma once
// Controller 8: firmware of a blade chassis's management and I/O modules
// (chassis command).

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class CVController : public QLXController {
 public:
  // The chassis step.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of the chassis command: the chassis step alone.
  static ControllerStepList chassisCommandSteps();
};
