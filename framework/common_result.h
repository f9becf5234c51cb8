#pragma once
// common_result.xml: the outcome of the last finished step, for scripts.

#include <string>

// The file's content (no final newline). `message` and `logFile` are
// escaped for XML text.
std::string formatCommonResult(bool error, const std::string& message, const std::string& logFile);

// The message of a successful step that posted no text of its own.
std::string defaultFinishedMessage(int target);
