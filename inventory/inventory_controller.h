#pragma once
// Controller 1: prepares the machine at start-up and takes the inventory as
// the first step of the compare and update commands.

#include "framework/qlx_controller.h"

class InventoryController : public QLXController {
 public:
  // The inventory step.
  int Start() override;
  // Prepares the machine for the inventory (CIM namespace graph and what it
  // needs); true when the machine is ready.
  bool InitializeZPK();
  // Gathers machine type, OS, architecture and node count into the
  // configuration; true when they are known.
  bool GatherSystemInfo();
};
