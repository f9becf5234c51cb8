#pragma once
// Status codes of the core library. Every failure inside zpkos, zpkcore and
// the CIM libraries is reported as a TZPKException holding one of these
// codes; the numbers and their texts are stable because callers test and
// log them.

#include <string>

namespace NORXZPK20 {

class TZPKStatusCode {
 public:
  enum Code : int {
    kSuccess = 0,
    kFailed = 1,
    kInvalidParameter = 2,
    kNotSupported = 3,
    kOutOfMemory = 4,
    kTypeMismatch = 5,
    kNullValue = 6,
    kInvalidState = 7,
    kFileError = 11,  // a file cannot be opened, read or written
    kParseError = 12,
    kNotFound = 15,  // missing class, instance, property or qualifier
    kAlreadyExists = 16,
    kProcessStartFailed = 20,
    kProcessTimedOut = 21,
    kLibraryLoadFailed = 22,
    kFileNotFound = 26,
    kAccessDenied = 27,
  };

  constexpr TZPKStatusCode(int code = kSuccess) : code_(code) {}  // NOLINT: implicit by design
  constexpr int GetCode() const { return code_; }
  constexpr bool IsSuccess() const { return code_ == kSuccess; }
  // The fixed text of the code; unknown codes give "Unknown status <n>".
  std::string TranslateStatusCode() const;

  friend constexpr bool operator==(TZPKStatusCode a, TZPKStatusCode b) { return a.code_ == b.code_; }

 private:
  int code_;
};

}  // namespace NORXZPK20
