#pragma once
// How the machine facts are decided from the CIM operating-system data.

#include <cstdint>
#include <string>

// The OSTypeEnum id for the CIM "OSType" and "BuildID" of the operating
// system; 0 when neither the type nor the build text is known.
// `windows61Workstation`: the running Windows reports version 6.1 with the
// workstation product type (decides between 110 and 109 for types 82, 83).
std::uint16_t OperatingSystemIdFor(std::uint16_t osType, const std::string& buildId,
                                   bool windows61Workstation);

// 2 (64-bit) for the 64-bit OS types or a hardware platform text holding
// "64", else 1 (32-bit).
std::uint16_t ArchitectureFor(std::uint16_t osType, const std::string& hardwarePlatform);
