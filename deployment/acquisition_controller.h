#pragma once
// Controller 0: downloads update packs and single updates (acquire command).

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class AcquisitionController : public QLXController {
 public:
  // The acquire step.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of the acquire command: the acquisition alone.
  static ControllerStepList acquireCommandSteps();
};
