#pragma once
// Controller 4: installs the selected updates on the local system.

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class UpdateController : public QLXController {
 public:
  // The update step.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of the update command: inventory, query, comparison, update.
  static ControllerStepList updateCommandSteps();
};
