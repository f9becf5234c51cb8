#pragma once
// Controller 2: loads the update pack's update XML and keeps the updates that
// apply to this machine and to the options.

#include "framework/controller_lists.h"
#include "framework/qlx_controller.h"

class QueryController : public QLXController {
 public:
  // The query step.
  int Start() override;
  // The options the query step adds to the accepted options.
  static ControllerOptionList getCommandOptions();
};
