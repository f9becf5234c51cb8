#pragma once
// The installer's return codes and their messages. A failed run ends with its
// return code as exit code; success is 0, which has no message here. A
// message may hold "%LOGFILE", which the console replaces when it prints it.

#include <span>
#include <string>
#include <string_view>

struct ReturnCodeRecord {
  int code;
  std::string_view message;
};

// All records, in their fixed order.
std::span<const ReturnCodeRecord> returnCodeTable();

// The message of `code`; a code that is not in the table gets the message of -1.
std::string getReturnCodeText(int code);

// The return code of an acquisition library's download result (1 a file
// cannot be written ... 9 the repository cannot be reached), shared by
// qlpki_cli and gkptool: 0 for 0, 71 for a result outside 1-9 (an unknown
// result is a failure, never a success).
int acquisitionReturnCode(int downloadResult);
