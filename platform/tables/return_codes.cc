/*
 * Holds the message of each return code in a constant table, exposes it as a span, and finds a
 * message by code, falling back to the unknown-failure text. It also turns a download engine's
 * numeric result into a return code. Messages are returned exactly as written, so any "%LOGFILE"
 * in them is left for the caller to replace.
 */
#include "platform/tables/return_codes.h"

#include <array>

#include "platform/tables/return_code.h"

namespace {

using namespace std::string_view_literals;

// Unlike ReturnCode::kUnknownFailure, this is the message text. It is both the record for -1 and
// the fallback for codes that are not found.
constexpr std::string_view kUnknownFailure =
    "Unknown Failure: The default location for the log file is C:/ORX_Support directory and log "
    "file is called QLPKI*.log where \"*\" includes the system name and a timestamp."sv;

// The size 58 must match the entries. They are not sorted (81 and 92 to 95 come after 105), which
// is fine because lookups scan every record. A duplicated code would hide its later record, since
// the first match wins. Text is kept byte for byte, including double spaces, the leading space of
// 80 and the two trailing newlines of 60.
constexpr std::array<ReturnCodeRecord, 58> kReturnCodes{{
    {-1, kUnknownFailure},
    {1, "Generic Failure: The default location for the log file is C:/ORX_Support directory and "
        "log file is called QLPKI*.log where \"*\" includes the system name and a timestamp."sv},
    {2, "Unsupported Operating System:  See %LOGFILE for details."sv},
    {10, "Invalid Command Line:  Incorrect arguments or invalid arguments for current command "
         "context"sv},
    {20, "Inventory Error:  See %LOGFILE for details."sv},
    {21, "Inventory Error: Running on an unsupported multinode system."sv},
    {30, "Update XML syntax Error:  See %LOGFILE for details."sv},
    {31, "No Updates available for this Operating System."sv},
    {32, "No Updates available for this Machine Type."sv},
    {33, "Cannot find Quenlo Pack XML file for this Machine Type and Operating System."sv},
    {34, "Cannot read Quenlo Pack meta-data.  Invalid QLPK XML file."sv},
    {35, "The Quenlo Pack required installer version is greater than the current version of the "
         "Quenlo Pack Installer."sv},
    {40, "Comparison Failure:  Error associating inventory data to update XML data.  See "
         "%LOGFILE for details."sv},
    {60, "One or more updates did not install during deployment.  See %LOGFILE for details.\n\n"sv},
    {61, "Update Timeout:  One of the updates timed out during deployment.  See %LOGFILE for "
         "details."sv},
    {70, "Unable to connect to the Orx update repository"sv},
    {71, "Unrecoverable error while downloading one or more updates from Orx update repository"sv},
    {72, "Unable to write file."sv},
    {73, "Specified QLPK directory does not exist."sv},
    {74, "Invalid machine type specified, must be a 4 digit number."sv},
    {75, "Invalid operating system specified."sv},
    {76, "No applicable update available for specified machine-type/OS."sv},
    {77, "Acquisition failed, content not found in repository."sv},
    {78, "Cannot create directory:  when a directory specified by acquisition command cannot be "
         "created."sv},
    {79, "Illegal combination of command line arguments. e.g.  --include & --exclude specify the "
         "same update-id."sv},
    {80, " Attempting to include and deploy an update that is superseded by another update."sv},
    {90, "Error. Bootable Media Environment file is not found. Acquire this file before creating "
         "bootable media."sv},
    {91, "Error using USB Key. Verify selected USB key's Volume Letter is correct."sv},
    {100, "Unable to authenticate with remote server"sv},
    {101, "Unable to copy files to remote server"sv},
    {102, "Unable to connect to the remote server."sv},
    {103, "Unable to collect remote server information."sv},
    {104, "No applicable update available for the remote server.It is an unsupported system.\n"
          "Unexpected failure executing QLPKI on remote system."sv},
    {105, "Cannot find Quenlo Pack Installer for remote server."sv},
    {81, "Error, no suitable updates found. Bootable Media creation requires update content for "
         "SLES10 Linux. Acquire SLES10 updates before creating bootable media."sv},
    {92, "It is necessary to format USB Key, existing information will be lost. Continue anyway?"sv},
    {93, "A iso file with the same file name already exists and do you want to overwrite?"sv},
    {94, "A iso file with the same file name already exists."sv},
    {95, "A pxe image with the same file name already exists."sv},
    {109, "Command line parameters are invalid"sv},
    {110, "Unable to connect to Management Module, check Management Module 6090 port is open and "
          "network is enabled  "sv},
    {111, "The login credentials for the Management Module are invalid.  Verify username and/or "
          "password and/or IP address."sv},
    {112, "Management Module dot command error"sv},
    {113, "One or more files required to flash the Management Module were not found."sv},
    {114, "One or more files required to flash the Management Module were invalid."sv},
    {115, "Error! The Management Module firmware update files are older than/or equal to the "
          "current firmware.  Please specify newer update files."sv},
    {116, "Management Module General update failure."sv},
    {117, "An invalid I/O module bay was specified."sv},
    {118, "Failed to connect to the I/O module."sv},
    {119, "The login credentials for the I/O are invalid.  Verify username and/or password."sv},
    {120, "Unable to find the I/O firmware image."sv},
    {121, "The TFTP/FTP server was not found."sv},
    {122, "The login credentials for the FTP server are invalid.  Verify username and/or "
          "password."sv},
    {123, "The I/O module firmware image is invalid."sv},
    {124, "I/O  General update failure."sv},
    {125, "Rsp file was not found"sv},
    {126, "Input file is invalid, specify *.rsp file please"sv},
    {127, "Script file can not be created"sv},
}};

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const ReturnCodeRecord> returnCodeTable() { return kReturnCodes; }

// A linear scan. Code 0, or any code that is not listed such as 50, gets the unknown-failure
// message.
std::string getReturnCodeText(int code) {
  // 58 records: a scan is cheaper than building any index.
  for (const ReturnCodeRecord& record : kReturnCodes) {
    if (record.code == code) return std::string(record.message);
  }
  return std::string(kUnknownFailure);
}

// Results 0 to 9 each have their own code. Any other value, including negatives, gives
// kDownloadFailed (71), the same as result 5.
int acquisitionReturnCode(int downloadResult) {
  switch (downloadResult) {
    case 0: return ReturnCode::kSuccess;
    // Result 1 gives 72 ("Unable to write file.").
    case 1: return ReturnCode::kFileNotWritten;
    case 2: return ReturnCode::kDirectoryNotCreated;
    case 3: return ReturnCode::kNoApplicableUpdate;
    case 4: return ReturnCode::kContentNotFound;
    case 5: return ReturnCode::kDownloadFailed;
    case 6: return ReturnCode::kInvalidMachineType;
    case 7: return ReturnCode::kInvalidOs;
    // This one result maps outside the acquisition group, to 10.
    case 8: return ReturnCode::kInvalidCommandLine;
    case 9: return ReturnCode::kRepositoryUnreachable;
    default: return ReturnCode::kDownloadFailed;
  }
}
