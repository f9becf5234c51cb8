#pragma once
// The shell script that runs a multi-command line (sub-commands separated by
// ";" or "&&") on the payload's copy in ./tmppkg.

#include <string>
#include <vector>

struct SubCommand {
  std::string text;
  bool afterAnd = false;  // follows "&&": runs only when the command before it succeeded
};

// Cuts at whichever of ";" and "&&" comes first, again and again; one
// leading blank of each piece is dropped, other blanks stay.
std::vector<SubCommand> SplitMultiCommandLine(const std::string& commandLine);

// The script's text: every sub-command that is not the payload name itself
// (with or without one trailing blank), " " or empty runs in tmppkg; a
// sub-command after "&&" runs only when the one before it succeeded;
// tmppkg is removed; the script exits 0 when every command that ran ended
// with 0, else with the first non-zero code. "" when no sub-command is left.
std::string BuildMultiCommandScript(const std::string& payload, const std::string& commandLine);
