#pragma once
// Names of the inventory export files and the machine types the inventory
// refuses on a machine of several nodes.

#include <cstdint>
#include <string>

// "qlpki-" + machine type + "-" + OS id + "-" + architecture + ".xml.gz".
// The machine type may come from an inventory file of another machine, so
// every character other than a letter, a digit, "-" and "_" becomes "_": the
// name never leaves the log directory.
std::string CleanInventoryFileName(const std::string& machineType, std::uint16_t osId,
                                   std::uint16_t architecture);

// The export for the graphical front end.
inline constexpr const char* kGuiInventoryFileName = "qlpki-gui-inv.xml.gz";

// The machine types whose multi-node machines the inventory refuses.
bool IsUnsupportedMultiNodeType(const std::string& machineType);
