#include "inventory/inventory_controller.h"

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"

// The machine preparation, the machine facts and the inventory step are not
// part of this build yet.

int InventoryController::Start() {
  return finishUnbuiltStep(ControllerId::kInventory, "InventoryController", "inventory");
}

bool InventoryController::InitializeZPK() {
  config->log(1, "InventoryController::InitializeZPK() : the machine preparation is not part of this build.");
  return false;
}

bool InventoryController::GatherSystemInfo() {
  config->log(1, "InventoryController::GatherSystemInfo() : the machine facts are not part of this build.");
  return false;
}
