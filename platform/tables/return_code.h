/*
 * Named integer return codes, grouped by area with gaps between the groups. kUnknownFailure (-1)
 * is the only negative value, and kSuccess is the only name with no record in the message table.
 * getReturnCodeText() looks messages up by these values. acquisitionReturnCode() turns a download
 * engine's result into one of the acquisition codes or kInvalidCommandLine. Values are compared as
 * plain ints, so a new code needs both a unique number here and a record in the table, or its
 * lookup falls back to the unknown-failure text.
 */
#pragma once
// The installer's return codes by name, for every side that posts, returns,
// maps or checks one (qlpki_cli, gkptool, the acquisition library). Each
// name but kSuccess has its record and message in returnCodeTable()
// (return_codes.h).

namespace ReturnCode {

// Has no record, so getReturnCodeText(0) returns the unknown-failure message.
inline constexpr int kSuccess = 0;
// Its message is also the fallback for any code that is not in the table.
inline constexpr int kUnknownFailure = -1;
inline constexpr int kGenericFailure = 1;
inline constexpr int kUnsupportedOs = 2;
// Also returned by acquisitionReturnCode() for download result 8.
inline constexpr int kInvalidCommandLine = 10;

// Inventory and the update pack.
inline constexpr int kInventoryError = 20;
// The table shows it as an inventory error too, like 20.
inline constexpr int kUnsupportedMultinode = 21;
inline constexpr int kUpdateXmlError = 30;
inline constexpr int kNoUpdatesForOs = 31;
inline constexpr int kNoUpdatesForMachineType = 32;
inline constexpr int kNoPackFile = 33;
inline constexpr int kPackUnreadable = 34;
inline constexpr int kInstallerTooOld = 35;
// The only comparison code; its message points to the log file.
inline constexpr int kComparisonFailure = 40;

// Deployment.
inline constexpr int kUpdatesFailed = 60;
inline constexpr int kUpdateTimeout = 61;

// Acquisition.
inline constexpr int kRepositoryUnreachable = 70;
// acquisitionReturnCode() maps download results 1 to 9 onto codes in this group; for example,
// result 4 gives 77.
inline constexpr int kDownloadFailed = 71;
inline constexpr int kFileNotWritten = 72;
inline constexpr int kPackDirectoryMissing = 73;
inline constexpr int kInvalidMachineType = 74;
inline constexpr int kInvalidOs = 75;
inline constexpr int kNoApplicableUpdate = 76;
inline constexpr int kContentNotFound = 77;
inline constexpr int kDirectoryNotCreated = 78;
inline constexpr int kConflictingArguments = 79;
// Numbered with acquisition, although its message is about deploying a superseded update.
inline constexpr int kSupersededIncluded = 80;

// Bootable media.
inline constexpr int kNoBootableUpdates = 81;
// 81 belongs to this group even though it comes right after the acquisition codes.
inline constexpr int kBootableEnvironmentMissing = 90;
inline constexpr int kUsbKeyError = 91;
inline constexpr int kUsbKeyNeedsFormat = 92;
inline constexpr int kIsoExistsOverwrite = 93;
inline constexpr int kIsoExists = 94;
inline constexpr int kPxeImageExists = 95;

// Remote runs.
inline constexpr int kRemoteAuthFailed = 100;
inline constexpr int kRemoteCopyFailed = 101;
inline constexpr int kRemoteConnectFailed = 102;
inline constexpr int kRemoteInfoFailed = 103;
inline constexpr int kRemoteNoUpdate = 104;
inline constexpr int kRemoteInstallerMissing = 105;

// The chassis command.
inline constexpr int kChassisParametersInvalid = 109;
// Codes 110 to 116 carry Management Module messages in the table.
inline constexpr int kMmConnectFailed = 110;
inline constexpr int kMmLoginInvalid = 111;
inline constexpr int kMmCommandError = 112;
inline constexpr int kMmFilesMissing = 113;
inline constexpr int kMmFilesInvalid = 114;
inline constexpr int kMmFilesNotNewer = 115;
inline constexpr int kMmUpdateFailed = 116;
// The table's messages for 117 to 120, 123 and 124 are about the I/O module.
inline constexpr int kIoBayInvalid = 117;
inline constexpr int kIoConnectFailed = 118;
inline constexpr int kIoLoginInvalid = 119;
inline constexpr int kIoImageMissing = 120;
// The table's messages for 121 and 122 are about the TFTP/FTP server.
inline constexpr int kFileServerMissing = 121;
inline constexpr int kFileServerLoginInvalid = 122;
inline constexpr int kIoImageInvalid = 123;
inline constexpr int kIoUpdateFailed = 124;
// Codes 125 to 127 are about input and script files, not the chassis.
inline constexpr int kRspFileMissing = 125;
inline constexpr int kRspFileInvalid = 126;
inline constexpr int kScriptNotCreated = 127;

}  // namespace ReturnCode
