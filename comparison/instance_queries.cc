/*
 * Answers the I-family template queries (first value, count, "$$" list, first regex match, and
 * needle searches over a class or over associated instances) by reading property texts through an
 * IInstanceSource. Evaluate builds a key from the query and its modes and replays any remembered
 * answer. Otherwise Compute picks one query method by the letters in the function name. The needle
 * searches parse their arguments, turn the last argument into lower-cased needles with
 * ExpandNeedles, and pass each candidate through matchPropString2vectorString, which grows a "$$"
 * list. While a query is computed, `recording` points at the entry being built, so that detail()
 * can keep the level-4 lines for later replay.
 */
#include "comparison/instance_queries.h"

#include <exception>
#include <optional>

#include "comparison/template_regex.h"
#include "comparison/template_text.h"

using NORXZPK20::ICIMInstance;

namespace {

// Plain substring test on the function name, so "Ieac" holds both "eac" and "c"; Compute's order
// of tests depends on this.
bool Has(const std::string& name, const char* letters) {
  return name.find(letters) != std::string::npos;
}

// Without "$$" the whole text is the one property name; otherwise the text is split as a "$$"
// list, so "Device$$Slot" names several properties.
std::vector<std::string> PropertyNames(const std::string& properties) {
  if (properties.find("$$") == std::string::npos) return {properties};
  return SplitDollarList(properties);
}

// Calls `visit` for every candidate in order; an exact search visits only
// those the source finds equal to a needle (the others would append nothing).
template <typename Visit>
void ForEachCandidate(IInstanceSource& source, const std::vector<SearchCandidate>& candidates,
                      const std::vector<std::string>& needles, bool exact, Visit&& visit) {
  // Stays empty unless an exact search is asked and the source can narrow it; an empty optional
  // means every candidate is visited.
  std::optional<std::vector<std::size_t>> positions;
  if (exact) positions = source.ExactCandidates(candidates, needles);
  if (!positions) {
    for (const SearchCandidate& candidate : candidates) visit(candidate);
    return;
  }
  // Positions index into `candidates`, and the candidates are visited in the order the source
  // returns the positions.
  for (std::size_t position : *positions) visit(candidates[position]);
}

}  // namespace

// Example: "pre$$a$$b$$" has its first '$' at 3 and its last at 10, so the rest is "pre" and the
// needles are "prea" and "preb", with restLength 3.
SearchNeedles ExpandNeedles(const std::string& text) {
  SearchNeedles needles;
  // A text with no "$$" is a single needle, even one with a lone '$': "a$b" gives {"a$b"} and
  // restLength 3.
  if (text.find("$$") == std::string::npos) {
    needles.items.push_back(LowerCased(text));
    needles.restLength = text.size();
    return needles;
  }
  std::string::size_type first = text.find('$');
  std::string::size_type last = text.rfind('$');
  // Whatever lies before the first '$' and after the last '$' is joined into one rest;
  // "$$a$$b$$-fw" gives the rest "-fw".
  std::string rest = text.substr(0, first) + text.substr(last + 1);
  needles.restLength = rest.size();
  for (const std::string& item : SplitDollarList(text.substr(first, last - first + 1))) {
    // A rest placed before the list (first != 0) is put in front of each item, and one placed only
    // after it is put behind, so "$$a$$b$$-fw" gives "a-fw" and "b-fw"; an empty list part such as
    // "pre$$" gives no needles.
    needles.items.push_back(LowerCased(rest.empty() ? item : first != 0 ? rest + item : item + rest));
  }
  return needles;
}

std::string InstanceQueries::Evaluate(const std::string& name, const std::string& arguments,
                                      const std::string& regex, const std::string& suffix,
                                      const TemplateVariables& variables) {
  static const std::string kExactMatch = "%ExactMatch%", kStrict = "%StrictNoWhitespace%";
  // Strict mode counts only together with exact mode, so "%StrictNoWhitespace%" alone changes
  // nothing.
  bool exact = VariableValue(variables, kExactMatch) == "True";
  bool strict = exact && VariableValue(variables, kStrict) == "True";
  // The instances do not change while the queries are used, so a query
  // asked again gives the same value and writes the same details.
  // The key is built in one buffer kept for every query.
  std::string& key = queryKey;
  key.clear();
  // NUL separators keep different splits apart: the name "Ia" with the arguments "b" and the name
  // "I" with the arguments "ab" give different keys. The suffix needs no separator because the
  // three one-character flags after it always have a fixed length.
  key.append(name).append(1, '\0').append(arguments).append(1, '\0').append(regex).append(1, '\0');
  // Detailed() is part of the key because details are recorded only at level 4 or above, so an
  // entry made at a lower level would have no lines to replay.
  key.append(suffix).append(1, exact ? '1' : '0').append(1, strict ? '1' : '0').append(1, Detailed() ? '1' : '0');
  if (auto known = remembered.find(key); known != remembered.end()) {
    for (const std::string& line : known->second.details) logger.Log(4, line);
    return known->second.value;
  }
  Remembered entry;
  // Any detail() call made during Compute is stored in this local entry; the pointer must be
  // cleared on both paths, or it would be left pointing at a destroyed entry.
  recording = &entry.details;
  try {
    entry.value = Compute(name, arguments, regex, suffix, exact, strict);
  } catch (...) {
    recording = nullptr;
    // Nothing is remembered for a failed query, so asking it again computes it again.
    throw;
  }
  recording = nullptr;
  // When the map is full, new queries are still answered, only not stored; the entries already
  // held remain.
  if (remembered.size() >= kMaxRemembered) return entry.value;
  return remembered.emplace(key, std::move(entry)).first->second.value;
}

void InstanceQueries::detail(std::string text) {
  // Every detail goes to the logger, but it is kept for replay only while a query is being
  // computed and the level shows details.
  if (recording != nullptr && Detailed()) recording->push_back(text);
  logger.Log(4, text);
}

std::string InstanceQueries::Compute(const std::string& name, const std::string& arguments,
                                     const std::string& regex, const std::string& suffix, bool exact,
                                     bool strict) {
  // "em" is tested before "c", and "eac" before "c", because "Ieac" also contains "c" and would
  // otherwise be taken as a count.
  if (Has(name, "em")) return MatchingInstances(arguments, exact, strict, suffix);
  if (Has(name, "eac")) return MatchingAssociated(arguments, exact, strict, suffix);
  if (Has(name, "c")) return Count(arguments);
  if (Has(name, "sm")) return All(arguments);
  if (Has(name, "er")) return FirstMatching(arguments, regex);
  // Any name that matches none of the letter groups, such as plain "I", reads the first instance's
  // value.
  return First(arguments);
}

std::string InstanceQueries::matchPropString2vectorString(
    const std::string& text, const std::vector<std::string>& needles, bool exact, bool strict,
    std::string list, const std::string& suffix, const ICIMInstance& instance,
    const std::string& property) {
  for (const std::string& needle : needles) {
    // Both `text` and the needles are lower-cased by their producers, so both modes ignore case.
    // An empty needle is contained in every text.
    bool matches = exact ? text == needle : text.find(needle) != std::string::npos;
    if (!matches) continue;
    // The value read is the result property, not the searched text, and it is read once for each
    // matching needle, so a duplicated needle appends the value twice.
    std::optional<std::string> read = ReadPropertyText(instance, property);
    if (!read) continue;
    std::string value = std::move(*read);
    if (strict) {
      // Example: "2.0 build 7" with the suffix "-fw" becomes "2.0-fw".
      value = TextBefore(value, value.find(' '));
      value += suffix;
    }
    list += value + "$$";
    if (!Detailed()) continue;
    // The tests look for these two texts word for word, including their spellings and spacing.
    detail((exact ? "AssociationFactory::matchPropString2vectorString() :  found an exactly "
                           "matching value "
                         : "AssociationFactory::matchPropString2vecotrString() : found an inexact "
                           "matching value ") +
                      text + " " + needle + " and mv contents: " + list + "\n");
  }
  return list;
}

std::string InstanceQueries::convertToRegex(const std::string& pattern) {
  std::string regex = ConvertToRegex(pattern);
  detail("AssociationFactory::convertToRegex() : input " + pattern + " output " + regex + "\n");
  return regex;
}

std::string InstanceQueries::First(const std::string& arguments) {
  // "Disk::Model" gives the class "Disk" and the property "Model", the text after the last ':'.
  std::string className = TextBefore(arguments, arguments.find(':'));
  std::string property = TextFrom(arguments, arguments.rfind(':') + 1);
  const InstanceList& instances = source.Instances(className);
  if (instances.empty()) return std::string();
  return TrimRightBlanks(ReadPropertyText(*instances.front(), property).value_or(std::string()));
}

std::string InstanceQueries::Count(const std::string& arguments) {
  // The whole argument is the class name, and an unknown class or one with no instances gives "0".
  return std::to_string(source.Instances(arguments).size());
}

std::string InstanceQueries::All(const std::string& arguments) {
  std::string className = TextBefore(arguments, arguments.find(':'));
  std::string property = TextFrom(arguments, arguments.rfind(':') + 1);
  // The list always begins with "$$", so a class with no readable values gives "$$".
  std::string list = "$$";
  for (const auto& instance : source.Instances(className)) {
    // An instance whose value cannot be read is left out.
    if (std::optional<std::string> value = ReadPropertyText(*instance, property)) {
      list += TrimRightBlanks(*value) + "$$";
    }
  }
  return list;
}

std::string InstanceQueries::FirstMatching(const std::string& arguments, const std::string& pattern) {
  std::string::size_type colon = arguments.find(':');
  std::string className = TextBefore(arguments, colon);
  std::string::size_type comma = arguments.find(',');
  // colon + 2 skips the "::"; the property ends at the comma that comes before the quoted pattern,
  // or at the end of the arguments.
  std::string property = colon == std::string::npos
                             ? std::string()
                             : TextBetween(arguments, colon + 2,
                                           comma == std::string::npos ? arguments.size() : comma);
  std::string regex = convertToRegex(pattern);
  for (const auto& instance : source.Instances(className)) {
    std::optional<std::string> value = ReadPropertyText(*instance, property);
    if (!value || !MatchesRegex(*value, regex)) continue;
    detail("AssociationFactory::evaluateTemplateExpression() : Ier() and found matching value" + *value + " " +
           regex + "\n");
    // The search stops at the first instance whose value matches, in the source's order; the value
    // is tested untrimmed but returned trimmed.
    return TrimRightBlanks(*value);
  }
  return std::string();
}

std::string InstanceQueries::MatchingInstances(const std::string& arguments, bool exact, bool strict,
                                               const std::string& suffix) {
  const std::string::size_type npos = std::string::npos;
  std::string::size_type p1 = arguments.find("::");
  std::string::size_type comma = arguments.find(',');
  std::string::size_type p2 = p1 == npos ? npos : arguments.find("::", p1 + 2);
  std::string className = TextBefore(arguments, p1);
  // Example: "Disk::Version,Model::y2" gives the class "Disk", the result "Version", the property
  // "Model" and the needle text "y2".
  std::string result = p1 == npos ? std::string() : TextBetween(arguments, p1 + 2, comma);
  std::string property = comma == npos ? std::string() : TextBetween(arguments, comma + 1, p2);
  // A missing second "::" gives an empty needle text, and so the one needle "" that every text
  // contains.
  SearchNeedles needles = ExpandNeedles(p2 == npos ? std::string() : TextFrom(arguments, p2 + 2));

  std::string list = "$$";
  ForEachCandidate(source, source.PropertyCandidates(className, property), needles.items, exact,
                   [&](const SearchCandidate& candidate) {
                     // The list is moved in and returned back, so it grows without being copied
                     // for each candidate.
                     list = matchPropString2vectorString(candidate.text, needles.items, exact, strict,
                                                         std::move(list), suffix, *candidate.instance,
                                                         result);
                   });
  return list;
}

std::string InstanceQueries::MatchingAssociated(const std::string& arguments, bool exact,
                                                bool strict, const std::string& suffix) {
  const std::string::size_type npos = std::string::npos;
  auto after = [&](char c, std::string::size_type pos) {
    // Returns npos once an earlier separator is missing or lies past the end, so each later
    // position stays npos.
    return pos == npos || pos >= arguments.size() ? npos : arguments.find(c, pos);
  };
  std::string::size_type c1 = arguments.find(',');
  std::string::size_type c2 = after(',', c1 == npos ? npos : c1 + 1);
  std::string::size_type k1 = after(':', c2 == npos ? npos : c2 + 1);
  // k1 + 2 skips the "::" after the target class before the comma that ends the result property is
  // sought.
  std::string::size_type c3 = after(',', k1 == npos ? npos : k1 + 2);
  std::string::size_type k2 = after(':', c3 == npos ? npos : c3 + 1);
  std::string::size_type firstColon = arguments.find(':');

  AssociatedSearch search;
  search.className = TextBefore(arguments, c1);
  search.association = c1 == npos ? std::string() : TextBetween(arguments, c1 + 1, c2);
  search.target = c2 == npos ? std::string() : TextBetween(arguments, c2 + 1, k1);
  // The result property starts after the first "::" of the whole argument, which is the target's
  // "::" as long as the class and association names have no ':'.
  std::string result = firstColon == npos ? std::string() : TextBetween(arguments, firstColon + 2, c3);
  search.properties = PropertyNames(c3 == npos ? std::string() : TextBetween(arguments, c3 + 1, k2));
  SearchNeedles needles = ExpandNeedles(k2 == npos ? std::string() : TextFrom(arguments, k2 + 2));
  // With several properties, each value is cut to the length of the needle's rest, so "3s" (cut 2)
  // compares against "p3" + "sl" = "p3sl".
  search.cut = needles.restLength;

  std::string list = "$$";
  // The fields are parsed first, but without the three leading separators there is no search and
  // the list stays "$$".
  if (c1 == npos || c2 == npos || k1 == npos) return list;
  auto visit = [&](const SearchCandidate& candidate) {
    std::string::size_type before = list.size();
    list = matchPropString2vectorString(candidate.text, needles.items, exact, strict, std::move(list), suffix,
                                        *candidate.instance, result);
    // The alternative, the whole last value, is tried only when the cut text appended nothing, so
    // one candidate never adds the same value from both texts.
    if (list.size() == before) {
      list = matchPropString2vectorString(candidate.alternative, needles.items, exact, strict, std::move(list),
                                          suffix, *candidate.instance, result);
    }
  };
  // An exact search visits only the candidates that may match; the others
  // would append nothing.
  std::optional<std::vector<SearchCandidate>> some;
  if (exact) some = source.ExactAssociatedCandidates(search, needles.items);
  if (some) {
    for (const SearchCandidate& candidate : *some) visit(candidate);
  } else {
    // An exact search the source cannot narrow by association still goes through ForEachCandidate,
    // which may narrow it by position.
    ForEachCandidate(source, source.AssociatedCandidates(search), needles.items, exact, visit);
  }
  return list;
}
