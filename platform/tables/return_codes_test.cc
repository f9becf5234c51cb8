#include "platform/tables/return_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const std::string kUnknownFailure =
    "Unknown Failure: The default location for the log file is C:/ORX_Support directory and log "
    "file is called QLPKI*.log where \"*\" includes the system name and a timestamp.";

TEST(ReturnCodes, MessagesWithUnusualCharactersAreExact) {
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
  for (int code : {3, 0, 999, -2, 128}) EXPECT_EQ(getReturnCodeText(code), kUnknownFailure) << code;
}

TEST(ReturnCodes, TableHoldsEachCodeOnceInItsOrder) {
  auto table = returnCodeTable();
  ASSERT_EQ(table.size(), 58u);
  std::set<int> codes;
  for (const auto& record : table) EXPECT_TRUE(codes.insert(record.code).second) << record.code;
  EXPECT_EQ(table.front().code, -1);
  EXPECT_EQ(table.back().code, 127);
  EXPECT_EQ(table[33].code, 105);  // 81 and 92..95 follow the remote codes
  EXPECT_EQ(table[34].code, 81);
  EXPECT_FALSE(codes.contains(0));  // success has no message
}

// Stray blanks and line ends are the typical copying fault; only the records
// that carry them on purpose may have them.
TEST(ReturnCodes, OnlyTheKnownMessagesHaveEdgeBlanksOrLineEnds) {
  for (const auto& record : returnCodeTable()) {
    const std::string_view m = record.message;
    ASSERT_FALSE(m.empty()) << record.code;
    EXPECT_EQ(m.front() == ' ', record.code == 80) << record.code;
    EXPECT_EQ(m.back() == ' ', record.code == 110) << record.code;
    EXPECT_EQ(m.find('\n') != std::string_view::npos, record.code == 60 || record.code == 104)
        << record.code;
  }
}

}  // namespace
