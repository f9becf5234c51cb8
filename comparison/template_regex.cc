/*
 * Regex helpers for templates that share a per-thread cache of compiled patterns. A pattern that
 * does not compile, or an exception from the engine, gives no match instead of an error.
 */
#include "comparison/template_regex.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>
#include <exception>
#include <map>
#include <memory>

namespace {

// Templates use a handful of patterns over and over; compiled ones are kept.
// A pattern that does not compile is kept as null.
std::shared_ptr<const boost::regex> Compiled(const std::string& pattern) {
  thread_local std::map<std::string, std::shared_ptr<const boost::regex>> cache;
  auto it = cache.find(pattern);
  if (it != cache.end()) return it->second;
  // The whole cache is dropped once it holds 512 patterns, which bounds its size per thread.
  if (cache.size() >= 512) cache.clear();
  std::shared_ptr<const boost::regex> compiled;
  try {
    compiled = std::make_shared<const boost::regex>(pattern);
  } catch (const std::exception&) {
    compiled = nullptr;
  }
  cache.emplace(pattern, compiled);
  return compiled;
}

}  // namespace

std::string ExtractRegexMatch(const std::string& text, const std::string& regex) {
  std::shared_ptr<const boost::regex> re = Compiled(regex);
  if (!re) return std::string();
  try {
    boost::smatch match;
    // Searches for the first match anywhere in the text and returns only that match, trimmed.
    if (!boost::regex_search(text, match, *re)) return std::string();
    return boost::algorithm::trim_copy(match.str(0));
  } catch (const std::exception&) {
    return std::string();  // complexity, stack or memory limit of the engine
  }
}

bool MatchesRegex(const std::string& text, const std::string& regex) {
  std::shared_ptr<const boost::regex> re = Compiled(regex);
  if (!re) return false;
  try {
    // Unlike ExtractRegexMatch, the whole text must match.
    return boost::regex_match(text, *re);
  } catch (const std::exception&) {
    return false;
  }
}

std::string ConvertToRegex(const std::string& pattern) {
  std::string result;
  bool first = true;
  for (char c : pattern) {
    // Only the first '?' becomes "(.)+"; later ones are dropped. Every other character, regex
    // metacharacters included, is copied as it is, so "a?b?c" gives "a(.)+bc".
    if (c != '?') {
      result += c;
    } else if (first) {
      result += "(.)+";
      first = false;
    }
  }
  return result;
}
