#pragma once
// Statuses of the chassis library: 0 success, the others a failure of the
// library itself or one the management module reported (its commands end
// with these as their exit status). The chassis step maps them to its
// return codes.

namespace qlcv {

enum CVStatus : int {
  kOk = 0,
  kInvalidParameters = 1,     // an empty address or user, a value with a line end
  kConnectFailed = 2,         // no connection to the module
  kConnectionLost = 3,        // the connection broke or fell silent during a command
  kLoginRefused = 8,          // the module refused the user name or password
  kUnknownCommand = 10,       // the module does not know the command
  kBadRequest = 11,           // the module could not read the command's input
  kBadReply = 12,             // a reply the library does not understand
  kMmFileNotFound = 18,       // a management-module file cannot be read
  kMmImageInvalid = 19,       // a management-module file is no firmware image
  kMmImageWrongKind = 20,     // the first file is not a main-application image
  kIoGeneralFailure = 21,     // the I/O image could not be fetched for another reason
  kImageServerNotFound = 22,  // no TFTP/FTP server answered
  kFtpLoginRefused = 23,      // the FTP server refused the login
  kFtpAccessDenied = 24,      // the FTP server refused the file
  kIoModuleAbsent = 25,       // no I/O module in the bay
  kIoImageNotFound = 26,      // the I/O image is missing (locally or on the server)
  kIoImageInvalid = 27,       // the I/O image is no image for the bay's module
  kInvalidBay = 33,           // the bay is not one of the chassis's bays
  kHostKeyUnknown = 35,       // the module's host key is not known
  kHostKeyChanged = 36,       // the module's host key differs from the known one
  kKnownHostsUnusable = 37,   // the known-hosts file cannot be read
  kCommandFailed = 38,        // the module could not start the command
  kMmImageWrongSecond = 44,   // the second file is not a boot-ROM image
  kMmImageNotNewer = 45,      // no file is newer than the module's firmware
  kMmFlashFailed = 46,        // the module could not store the new firmware
  kIoLoginRefused = 48,       // the I/O module refused the user name or password
};

}  // namespace qlcv
