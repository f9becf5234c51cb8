#pragma once
// The help topics of contexthelp.dat. A line that begins with "[" starts a
// topic named by the text up to the first "]"; the lines up to the next topic
// line are its text, each followed by "\n". A text from one "%" to the next
// stands for the short program name; a lone "%" drops the rest of its line.

#include <string>
#include <utility>
#include <vector>

using HelpTopics = std::vector<std::pair<std::string, std::string>>;

// The program name without its first "_cli" and, only then, its first "_64"
// (each only when it does not start the name).
std::string cleanProgramName(const std::string& programName);

// The cleaned name as the help shows it: without a leading "./" or ".\".
std::string shortProgramName(const std::string& cleanedName);

// The topics of the file's text. Lines end at "\n" (one "\r" before it is
// dropped); a last line without "\n" is ignored. Lines before the first topic
// line are ignored; a topic is kept when the next one starts, whatever its
// text, and the last one only when its name and its text are not empty.
HelpTopics parseContextHelp(const std::string& text, const std::string& shortName);
