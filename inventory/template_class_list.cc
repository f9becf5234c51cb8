/*
 * Reads class names out of a template's entry values, using whole-value regex matches and then
 * cutting the names out by position. TemplateClassNames tries the "values" section first, and
 * turns to the "multiple-values" section only when "values" yields no class. AddTemplateClasses
 * merges the result into a running list without adding names that list already holds.
 */
#include "inventory/template_class_list.h"

#include <algorithm>

#include <boost/regex.hpp>

namespace {

// Whole-value matches, Perl syntax of Boost.Regex with default flags.
const boost::regex& InstanceValuePattern() {
  static const boost::regex pattern(R"(I\W{1}\w+:{2}.+$)");
  return pattern;
}
const boost::regex& MatchListPattern() {
  static const boost::regex pattern(R"(Iem\W{1}\w+:{2}.+$)");
  return pattern;
}
const boost::regex& AssociatorPattern() {
  static const boost::regex pattern(R"(Iea\w*\({1}\w+,\w+,\w+:{2}.+$)");
  return pattern;
}
const boost::regex& ClassChoicePattern() {
  static const boost::regex pattern(R"(\m?.+,\w\m|.+,\w+\W{1}$)");
  return pattern;
}

bool Matches(const std::string& value, const boost::regex& pattern) {
  return boost::regex_match(value, pattern);
}

// The text from `from` up to, not including, the first `stop` at or after
// it (to the end when there is none).
std::string Between(const std::string& text, std::string::size_type from, char stop) {
  // A start past the end gives an empty string; After returns text.size() for a missing character,
  // which lands here as an empty result.
  if (from > text.size()) return std::string();
  std::string::size_type end = text.find(stop, from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string::size_type After(const std::string& text, char c, std::string::size_type from = 0) {
  std::string::size_type at = text.find(c, from);
  return at == std::string::npos ? text.size() : at + 1;
}

// "values": the first version or build-id entry that reads an instance
// property names the template's own class.
bool AddValuesClass(const TemplateSection& values, std::vector<std::string>& names) {
  for (const TemplateEntry& entry : values) {
    // Keys are compared whole, so " AInvVersion" does not count; the first qualifying entry wins
    // and later ones are ignored.
    if ((entry.first == "AInvBuildID" || entry.first == "AInvVersion") &&
        Matches(entry.second, InstanceValuePattern())) {
      // The pattern allows one character after the I, so the class starts at index 2:
      // "I(ORX_Firmware::Version)" gives ORX_Firmware.
      names.push_back(Between(entry.second, 2, ':'));
      return true;
    }
  }
  return false;
}

void AddMultipleValuesClasses(const TemplateSection& section, std::vector<std::string>& names) {
  for (const TemplateEntry& entry : section) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    // Keys are matched by substring, so "PDevID1" and "PMultipleIVer1" count but "AMultipleName"
    // does not.
    if (key.find("DevID") != std::string::npos || key.find("MultipleIVer") != std::string::npos) {
      if (Matches(value, MatchListPattern())) {
        names.push_back(Between(value, After(value, '('), ':'));
      } else if (Matches(value, AssociatorPattern())) {
        // For "Ieac(Card,CardPort,Port::Version,...)", first starts after the '(' and gives Card
        // up to the comma, second gives CardPort, and third gives Port up to the first ':'.
        std::string::size_type first = After(value, '(');
        std::string::size_type second = After(value, ',', first);
        std::string::size_type third = After(value, ',', second);
        names.push_back(Between(value, first, ','));
        names.push_back(Between(value, second, ','));
        names.push_back(Between(value, third, ':'));
      }
    } else if (key.find("ClassSearch") != std::string::npos || key == "VClassScsiDev") {
      if (Matches(value, ClassChoicePattern())) {
        // Only the first and last choices are taken: the first from after the first comma up to
        // '|', the last from after the last comma up to the last ')';
        // "?(%DFC%=Network,ORX_NetDriver|%DFC%=Storage,ORX_StorageDriver)" gives ORX_NetDriver and
        // ORX_StorageDriver.
        names.push_back(Between(value, After(value, ','), '|'));
        std::string::size_type last = value.rfind(',') + 1;  // the pattern holds a ","
        std::string::size_type close = value.rfind(')');
        names.push_back(value.substr(
            last, close == std::string::npos || close < last ? std::string::npos : close - last));
      }
    }
  }
}

}  // namespace

bool IsInventoryTemplateFileName(const std::string& name) {
  return IsTemplateFileName(name) && name.find("degraded") == std::string::npos &&
         name.find("default") == std::string::npos;
}

std::vector<std::string> TemplateClassNames(const Template& tmpl) {
  std::vector<std::string> names;
  const TemplateSection* values = FindSection(tmpl, "values");
  if (values != nullptr && AddValuesClass(*values, names)) return names;
  const TemplateSection* multiple = FindSection(tmpl, "multiple-values");
  if (multiple != nullptr) AddMultipleValuesClasses(*multiple, names);
  return names;
}

void AddTemplateClasses(const Template& tmpl, std::vector<std::string>& classes,
                        NORXZPK20::ILogger& logger) {
  for (const std::string& name : TemplateClassNames(tmpl)) {
    // Only new names are checked against classes, so duplicates already in the list stay, and a
    // name repeated within one template is added and logged once.
    if (std::find(classes.begin(), classes.end(), name) != classes.end()) continue;
    classes.push_back(name);
    logger.Log(4, "InventoryController::ParseTemplatesToBuildClassList() : " + name + ".\n");
  }
}
