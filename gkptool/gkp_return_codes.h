#pragma once
// gkptool's own return codes (the exit code and the subject of the report),
// their texts, the usage text and the OS words of an "all" item of -o. These
// codes are unrelated to the installer's return codes.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gkptool {

enum GKPReturnCode : unsigned {
  kGKPSuccess = 0,
  kGKPInvalidCommandLine = 1,
  kGKPNoPackage = 2,
  kGKPLocalSame = 20,
  kGKPLocalHigher = 21,
  kGKPLocalLower = 22,
  kGKPLocalNone = 23,
  kGKPWebSame = 30,
  kGKPWebLocalHigher = 31,
  kGKPWebLocalLower = 32,
  kGKPWebNone = 33,
  kGKPAcquireNothing = 40,
  kGKPCopyFailed = 51,
  kGKPExpandFailed = 60,
  kGKPInternalFailure = 255,
};

// The text of a code, none for a code without a row.
std::optional<std::string_view> gkpReturnCodeText(unsigned code);

// The usage text as printed between the two line breaks of printUsage.
std::string_view gkpUsageText();

// "windows", "winpe", "rhel3", "rhel4", "rhel5", "sles9", "sles10", "sles11".
std::span<const std::string_view> gkpAllOSWords();

}  // namespace gkptool
