/*
 * Turns contexthelp.dat text into named topics and works out the program name the help shows.
 * parseContextHelp splits the text into lines, expands every "%...%" with expandProgramName, and
 * starts a topic at each "[" line. cleanProgramName and then shortProgramName produce the name
 * passed in.
 */
#include "framework/context_help.h"

#include "platform/text/text.h"

namespace {

// Removes the first occurrence of `part` when it does not start the text.
bool removeInner(std::string& text, const std::string& part) {
  size_t at = text.find(part);
  // A match at position 0 is kept, so "_cli_64" comes back unchanged.
  if (at == std::string::npos || at == 0) return false;
  text.erase(at, part.size());
  return true;
}

std::string expandProgramName(const std::string& line, const std::string& shortName) {
  std::string expanded;
  size_t pos = 0;
  for (;;) {
    // Example: "Usage: %P% <cmd>" becomes "Usage: qlpki <cmd>", while "100% sure" finds no closing
    // "%" and becomes "100".
    size_t open = line.find('%', pos);
    if (open == std::string::npos) return expanded + line.substr(pos);
    expanded += line.substr(pos, open - pos);
    size_t close = line.find('%', open + 1);
    if (close == std::string::npos) return expanded;  // a lone "%" ends the line
    expanded += shortName;
    pos = close + 1;
  }
}

}  // namespace

std::string cleanProgramName(const std::string& programName) {
  std::string name = programName;
  // Example: "qlpki_64_cli" loses "_cli" to give "qlpki_64", then "_64" to give "qlpki".
  if (removeInner(name, "_cli")) removeInner(name, "_64");
  return name;
}

std::string shortProgramName(const std::string& cleanedName) {
  if (cleanedName.rfind("./", 0) == 0 || cleanedName.rfind(".\\", 0) == 0) {
    return cleanedName.substr(2);
  }
  return cleanedName;
}

HelpTopics parseContextHelp(const std::string& text, const std::string& shortName) {
  HelpTopics topics;
  bool inTopic = false;
  std::string name;
  std::string body;
  for (const std::string& rawLine : NORXZPK20::SplitLines(text, NORXZPK20::UnendedLine::kDrop)) {
    std::string line = expandProgramName(rawLine, shortName);
    if (!line.empty() && line[0] == '[') {
      if (inTopic) topics.emplace_back(name, body);
      inTopic = true;
      size_t close = line.find(']');
      // Without a "]" the rest of the line is the name; text after "]" is dropped.
      name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      body.clear();
    } else if (inTopic) {
      body += line + "\n";
    }
  }
  if (inTopic && !name.empty() && !body.empty()) topics.emplace_back(name, body);
  return topics;
}
