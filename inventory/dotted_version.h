#pragma once
// The dotted version inside a version text such as "Version 1.10 build": the
// first, shortest run between two whitespace characters that holds a dot.

#include <string>

// The match without its surrounding whitespace; "" when there is none. When
// the regular-expression engine gives up on the text (its stack or
// complexity limit), the result is "" and `failure` (when given) receives
// the engine's reason.
std::string extractDottedVersion(const std::string& text, std::string* failure = nullptr);
