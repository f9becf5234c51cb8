/*
 * Pulls the first dotted run between whitespace out of a version text, trimmed, and reports an
 * engine give-up as an empty result with a reason.
 */
#include "inventory/dotted_version.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

std::string extractDottedVersion(const std::string& text, std::string* failure) {
  // Perl syntax: "." also matches a line feed.
  static const boost::regex dotted("\\s(.)*?\\.(.)*?\\s", boost::regex::perl);
  try {
    boost::smatch match;
    if (!boost::regex_search(text, match, dotted)) return "";
    // The match includes both bounding blanks, which the trim removes.
    return boost::algorithm::trim_copy(match.str(0));
  } catch (const std::runtime_error& e) {
    if (failure != nullptr) *failure = e.what();
    return "";
  }
}
