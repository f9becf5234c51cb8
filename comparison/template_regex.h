#pragma once
// The regular-expression routines of the template language: Perl syntax of
// Boost.Regex, so "." also matches a line end and "$" matches before one.
// A pattern that does not compile, or whose matching exceeds the engine's
// complexity or memory limits, matches nothing: these routines never throw.

#include <string>

// The first match anywhere in `text`, with white space cut from both ends;
// "" when nothing matches.
std::string ExtractRegexMatch(const std::string& text, const std::string& regex);

// True when the whole text matches.
bool MatchesRegex(const std::string& text, const std::string& regex);

// The pattern with its first "?" replaced by "(.)+" and every later "?" deleted.
std::string ConvertToRegex(const std::string& pattern);
