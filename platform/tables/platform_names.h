#pragma once
// Identifiers of operating systems and architectures, shared by qlpki_cli and
// gkptool (its platform lists use the same codes), and their display names.

#include <cstdint>
#include <string>

enum OSTypeEnum : std::uint16_t {
  kOSUndetermined = 0,
  kOSVMware = 1,
  kOSVurdos = 2,
  kOSWindowsNT = 101,
  kOSWindows2000 = 102,
  kOSWindows2003 = 103,
  kOSWindowsPE = 104,
  kOSWindowsXP = 105,
  kOSWinDC2000 = 106,
  kOSWinDC2003 = 107,
  kOSWinVista = 108,
  kOSWinServer2008 = 109,
  kOSWindows7 = 110,
  kOSRHEL3 = 201,
  kOSRHEL4 = 202,
  kOSRHEL5 = 203,
  kOSSLES8 = 204,
  kOSSLES9 = 205,
  kOSSLES10 = 206,
  kOSSLES11 = 207,
  kOSVMwareESX2 = 301,
  kOSVMwareESX3 = 302,
  kOSVMwareESX35 = 303,
  kOSVMwareESX40 = 304,
  kOSAll = 999,
};

enum ArchTypeEnum : std::uint16_t {
  kArchNone = 0,
  kArch32 = 1,
  kArch64 = 2,
};

// The name of an OS id, "Unknown OS" for an id that is not in the table.
std::string getOSTypeName(std::uint16_t osId);

// The name of an architecture id, "Unknown Arch" for an id that is not in the table.
std::string getArchTypeName(std::uint16_t archId);
