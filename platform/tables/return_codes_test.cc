/*
 * Pins the return-code table down from outside, through returnCodeTable() and getReturnCodeText()
 * alone. It checks the exact text of the messages that carry stray blanks, doubled blanks or line
 * ends, and the fallback to the -1 message for codes without a record. It also checks the record
 * count, uniqueness and fixed order, and a one-to-one binding between the ReturnCode names and the
 * records. Any change to the table's size, order or texts must be made here as well.
 */
#include "platform/tables/return_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/tables/return_code.h"

namespace {

// The whole text of the -1 record. Both the exact-text test and the fallback test compare against
// it, so a change to that message must also be made here.
const std::string kUnknownFailure =
    "Unknown Failure: The default location for the log file is C:/ORX_Support directory and log "
    "file is called QLPKI*.log where \"*\" includes the system name and a timestamp.";

TEST(ReturnCodes, MessagesWithUnusualCharactersAreExact) {
  // Each message here has a feature that is easily lost in an edit: the doubled blank and two
  // closing line ends of 60, the leading blank of 80, the missing blank after the full stop in
  // 104, the trailing blanks of 110 and the doubled blank of 124. They are compared whole, not by
  // prefix.
  const std::pair<int, std::string> cases[] = {
      {-1, kUnknownFailure},
      {1, "Generic Failure: The default location for the log file is C:/ORX_Support directory "
          "and log file is called QLPKI*.log where \"*\" includes the system name and a "
          "timestamp."},
      {60, "One or more updates did not install during deployment.  See %LOGFILE for "
           "details.\n\n"},
      {80, " Attempting to include and deploy an update that is superseded by another update."},
      {104, "No applicable update available for the remote server.It is an unsupported "
            "system.\nUnexpected failure executing QLPKI on remote system."},
      {110, "Unable to connect to Management Module, check Management Module 6090 port is open "
            "and network is enabled  "},
      {124, "I/O  General update failure."},
      {127, "Script file can not be created"},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(getReturnCodeText(code), message) << code;
}

TEST(ReturnCodes, CodesOutsideTheTableGetTheUnknownFailure) {
  // 3 is a code without a record, 0 is success, and -2 and 128 lie one step past the codes of the
  // first and last records (-1 and 127). Each of them must get the -1 message, not an empty
  // string.
  for (int code : {3, 0, 999, -2, 128}) EXPECT_EQ(getReturnCodeText(code), kUnknownFailure) << code;
}

TEST(ReturnCodes, TableHoldsEachCodeOnceInItsOrder) {
  auto table = returnCodeTable();
  // 58 is also the number of names bound in EachNameHasTheRecordItStandsFor, whose last check
  // demands one name per record. Adding a record means raising this count and adding its name
  // there.
  ASSERT_EQ(table.size(), 58u);
  std::set<int> codes;
  // std::set::insert sets .second to false when the code is already present, so each duplicate
  // fails on its own and names its code.
  for (const auto& record : table) EXPECT_TRUE(codes.insert(record.code).second) << record.code;
  EXPECT_EQ(table.front().code, -1);
  EXPECT_EQ(table.back().code, 127);
  // The table is not sorted by code. Any reordering, such as a sort that put 81 before 105, fails
  // on these two indices.
  EXPECT_EQ(table[33].code, 105);  // 81 and 92..95 follow the remote codes
  EXPECT_EQ(table[34].code, 81);
  EXPECT_FALSE(codes.contains(0));  // success has no message
}

// Stray blanks and line ends are the typical copying fault; only the records
// that carry them on purpose may have them.
TEST(ReturnCodes, OnlyTheKnownMessagesHaveEdgeBlanksOrLineEnds) {
  // Each check compares a property of the message with whether this record is the one allowed to
  // have it. A stray blank or line end anywhere else fails, and so does one lost from 80, 110, 60
  // or 104.
  for (const auto& record : returnCodeTable()) {
    const std::string_view m = record.message;
    // ASSERT rather than EXPECT, because front() and back() below are undefined on an empty view;
    // the test stops at the first empty message.
    ASSERT_FALSE(m.empty()) << record.code;
    EXPECT_EQ(m.front() == ' ', record.code == 80) << record.code;
    EXPECT_EQ(m.back() == ' ', record.code == 110) << record.code;
    EXPECT_EQ(m.find('\n') != std::string_view::npos, record.code == 60 || record.code == 104)
        << record.code;
  }
}

// Each name stands for the record whose message begins as shown: a name bound
// to a neighbouring number, or to one without a record, fails here.
TEST(ReturnCodes, EachNameHasTheRecordItStandsFor) {
  namespace rc = ReturnCode;
  // Only the start of each message is pinned, but far enough to tell neighbours apart.
  // kInventoryError's prefix includes the two blanks and "See" that set it off from
  // kUnsupportedMultinode. kIsoExistsOverwrite's prefix ends in "and", where kIsoExists's ends in
  // a full stop.
  const std::pair<int, std::string_view> cases[] = {
      {rc::kUnknownFailure, "Unknown Failure:"},
      {rc::kGenericFailure, "Generic Failure:"},
      {rc::kUnsupportedOs, "Unsupported Operating System:"},
      {rc::kInvalidCommandLine, "Invalid Command Line:"},
      {rc::kInventoryError, "Inventory Error:  See"},
      {rc::kUnsupportedMultinode, "Inventory Error: Running on an unsupported multinode"},
      {rc::kUpdateXmlError, "Update XML syntax Error"},
      {rc::kNoUpdatesForOs, "No Updates available for this Operating System"},
      {rc::kNoUpdatesForMachineType, "No Updates available for this Machine Type"},
      {rc::kNoPackFile, "Cannot find Quenlo Pack XML file"},
      {rc::kPackUnreadable, "Cannot read Quenlo Pack meta-data"},
      {rc::kInstallerTooOld, "The Quenlo Pack required installer version"},
      {rc::kComparisonFailure, "Comparison Failure:"},
      {rc::kUpdatesFailed, "One or more updates did not install"},
      {rc::kUpdateTimeout, "Update Timeout:"},
      {rc::kRepositoryUnreachable, "Unable to connect to the Orx update repository"},
      {rc::kDownloadFailed, "Unrecoverable error while downloading"},
      {rc::kFileNotWritten, "Unable to write file."},
      {rc::kPackDirectoryMissing, "Specified QLPK directory does not exist."},
      {rc::kInvalidMachineType, "Invalid machine type specified"},
      {rc::kInvalidOs, "Invalid operating system specified."},
      {rc::kNoApplicableUpdate, "No applicable update available for specified"},
      {rc::kContentNotFound, "Acquisition failed, content not found"},
      {rc::kDirectoryNotCreated, "Cannot create directory:"},
      {rc::kConflictingArguments, "Illegal combination of command line arguments"},
      {rc::kSupersededIncluded, " Attempting to include and deploy an update that is superseded"},
      {rc::kNoBootableUpdates, "Error, no suitable updates found. Bootable Media"},
      {rc::kBootableEnvironmentMissing, "Error. Bootable Media Environment file is not found"},
      {rc::kUsbKeyError, "Error using USB Key."},
      {rc::kUsbKeyNeedsFormat, "It is necessary to format USB Key"},
      {rc::kIsoExistsOverwrite, "A iso file with the same file name already exists and"},
      {rc::kIsoExists, "A iso file with the same file name already exists."},
      {rc::kPxeImageExists, "A pxe image with the same file name"},
      {rc::kRemoteAuthFailed, "Unable to authenticate with remote server"},
      {rc::kRemoteCopyFailed, "Unable to copy files to remote server"},
      {rc::kRemoteConnectFailed, "Unable to connect to the remote server."},
      {rc::kRemoteInfoFailed, "Unable to collect remote server information."},
      {rc::kRemoteNoUpdate, "No applicable update available for the remote server."},
      {rc::kRemoteInstallerMissing, "Cannot find Quenlo Pack Installer for remote server."},
      {rc::kChassisParametersInvalid, "Command line parameters are invalid"},
      {rc::kMmConnectFailed, "Unable to connect to Management Module"},
      {rc::kMmLoginInvalid, "The login credentials for the Management Module are invalid."},
      {rc::kMmCommandError, "Management Module dot command error"},
      {rc::kMmFilesMissing, "One or more files required to flash the Management Module were not found."},
      {rc::kMmFilesInvalid, "One or more files required to flash the Management Module were invalid."},
      {rc::kMmFilesNotNewer, "Error! The Management Module firmware update files are older"},
      {rc::kMmUpdateFailed, "Management Module General update failure."},
      {rc::kIoBayInvalid, "An invalid I/O module bay was specified."},
      {rc::kIoConnectFailed, "Failed to connect to the I/O module."},
      {rc::kIoLoginInvalid, "The login credentials for the I/O are invalid."},
      {rc::kIoImageMissing, "Unable to find the I/O firmware image."},
      {rc::kFileServerMissing, "The TFTP/FTP server was not found."},
      {rc::kFileServerLoginInvalid, "The login credentials for the FTP server are invalid."},
      {rc::kIoImageInvalid, "The I/O module firmware image is invalid."},
      {rc::kIoUpdateFailed, "I/O  General update failure."},
      {rc::kRspFileMissing, "Rsp file was not found"},
      {rc::kRspFileInvalid, "Input file is invalid, specify *.rsp file please"},
      {rc::kScriptNotCreated, "Script file can not be created"},
  };
  std::set<int> named;
  for (const auto& [code, start] : cases) {
    // A second name bound to a code that is already named fails here, before the record is looked
    // up.
    EXPECT_TRUE(named.insert(code).second) << "two names for " << code;
    auto table = returnCodeTable();
    // A linear search, because the table keeps its fixed order rather than being sorted by code.
    auto record = std::find_if(table.begin(), table.end(), [&](const ReturnCodeRecord& r) { return r.code == code; });
    // ASSERT ends the test before the next line dereferences the iterator when a name is bound to
    // a code that has no record.
    ASSERT_NE(record, table.end()) << code << " has no record";
    EXPECT_TRUE(record->message.starts_with(start)) << code << ": " << record->message;
  }
  // Names are unique and each one names an existing record, so an equal count means no record is
  // left without a name.
  EXPECT_EQ(named.size(), returnCodeTable().size());  // every record has its name
  // Success must not share a code with any named record, since it has no message.
  EXPECT_FALSE(named.contains(rc::kSuccess));
}

}  // namespace
