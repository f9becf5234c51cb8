#pragma once
// Controller 3: compares the installed inventory with the applicable updates
// and hands the selection list to the console.

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class ComparisonController : public QLXController {
 public:
  // The comparison step.
  int Start() override;
  static ControllerOptionList getCommandOptions();
  // The steps of the compare command: inventory, query, comparison.
  static ControllerStepList compareCommandSteps();
};
