/*
 * Maps each known status code to its fixed text.
 */
#include "platform/zpkos/zpk_status.h"

namespace NORXZPK20 {

std::string TZPKStatusCode::TranslateStatusCode() const {
  // code_ is a plain int, so values outside the enum reach the switch.
  switch (code_) {
    case kSuccess: return "Success";
    case kFailed: return "General failure";
    case kInvalidParameter: return "Invalid parameter";
    case kNotSupported: return "Operation not supported";
    case kOutOfMemory: return "Out of memory";
    case kTypeMismatch: return "Type mismatch";
    case kNullValue: return "Value is null";
    case kInvalidState: return "Invalid state";
    case kFileError: return "File cannot be opened, read or written";
    case kParseError: return "Parse error";
    case kNotFound: return "Class, instance or property not found";
    case kAlreadyExists: return "Already exists";
    case kProcessStartFailed: return "Process cannot be started";
    case kProcessTimedOut: return "Process timed out";
    case kLibraryLoadFailed: return "Library cannot be loaded";
    case kFileNotFound: return "File not found";
    case kAccessDenied: return "Access denied";
  }
  // Any int the implicit constructor accepted but no case matched, such as 9, gives "Unknown
  // status 9".
  return "Unknown status " + std::to_string(code_);
}

}  // namespace NORXZPK20
