#pragma once
// Controller ids: the keys of the controller registry and the targets of
// every console message, reply and step.

namespace ControllerId {
constexpr int kAcquisition = 0;
constexpr int kInventory = 1;
constexpr int kQuery = 2;
constexpr int kComparison = 3;
constexpr int kUpdate = 4;
constexpr int kBootable = 5;  // bootable media: no controller serves it
constexpr int kRemote = 7;
constexpr int kChassis = 8;
constexpr int kMain = 9;      // as a step id: no step is left
}  // namespace ControllerId
