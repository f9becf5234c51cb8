// Option lookup and the tables of accepted options.
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <cctype>

#include "framework/configuration_model.h"
#include "platform/text/text.h"

namespace {

std::string beforeEquals(const std::string& text) { return text.substr(0, text.find('=')); }

}  // namespace

std::string configurationModel::namePart(const std::string& option) {
  size_t equals = option.find('=');
  if (equals != std::string::npos) return option.substr(0, equals);
  return option.substr(0, option.find(' '));
}

bool configurationModel::isPasswordOption(const std::string& option) {
  std::string name = NORXZPK20::ToLowerAscii(namePart(option));
  return name.find("password") != std::string::npos;
}

int configurationModel::findArgument(const std::string& name, const std::vector<std::string>& list) {
  std::string key = beforeEquals(name);
  for (size_t i = 0; i < list.size(); ++i) {
    if (namePart(list[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

int configurationModel::findAcceptedArgument(const std::string& name, const ControllerOptionList& pairs) {
  std::string key = namePart(name);
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (namePart(pairs[i].first) == key) return static_cast<int>(i);
  }
  return -1;
}

int configurationModel::countArgument(const std::string& name, const std::vector<std::string>& list) {
  std::string key = beforeEquals(name);
  return static_cast<int>(std::count_if(list.begin(), list.end(),
                                        [&key](const std::string& entry) { return beforeEquals(entry) == key; }));
}

bool configurationModel::isCommandGiven(const std::string& word) const {
  return std::find(commands.begin(), commands.end(), word) != commands.end();
}

bool configurationModel::isOptionGiven(const std::string& name) const {
  return findArgument(name, options) >= 0;
}

bool configurationModel::isRemoteOptionGiven() const {
  for (const char* option : {"--remote", "--remote-dir", "--remote-user", "--remote-password",
                             "--remote-password-secure", "--remote-semdestroy"}) {
    if (isOptionGiven(option)) return true;
  }
  return false;
}

std::string configurationModel::getSeparator(const std::string& name) const {
  for (const auto& [accepted, separator] : acceptedOptions) {
    if (accepted == name) return separator;
  }
  return {};
}

std::vector<std::string> configurationModel::getArgumentValues(const std::string& name) const {
  int index = findArgument(name, options);
  if (index < 0) return {};
  const std::string& option = options[index];
  std::string separator = getSeparator(name);
  if (separator.empty() || option.find_first_of(separator) == std::string::npos) return {};
  size_t at = option.find(separator);
  if (at == std::string::npos) return {};
  std::string value = option.substr(at + separator.size());

  // A password may hold commas and blanks of its own.
  if (isPasswordOption(option)) return {value};

  std::vector<std::string> values;
  if (option.find("-l ") != std::string::npos || option.find("--local=") != std::string::npos) {
    values = {value};
  } else if (value.find(',') != std::string::npos) {
    values = splitAtComma(value);
  } else {
    values = {value};
  }
  for (std::string& v : values) boost::algorithm::trim(v);
  return values;
}

std::vector<std::string> configurationModel::getInvalidOptions() const {
  std::vector<std::string> invalid;
  for (const std::string& option : options) {
    if (findAcceptedArgument(option, acceptedOptions) < 0) invalid.push_back(option);
  }
  return invalid;
}

std::vector<std::string> configurationModel::subtractArguments(const std::vector<std::string>& first,
                                                               const std::vector<std::string>& second) {
  std::vector<std::string> rest;
  for (const std::string& entry : second) {
    if (findArgument(entry, first) < 0) rest.push_back(entry);
  }
  return rest;
}

std::vector<std::string> configurationModel::tokenize(const std::string& text, const std::string& delimiter) {
  if (delimiter.empty() || text.find(delimiter) == std::string::npos) return {text};
  size_t start = text.compare(0, delimiter.size(), delimiter) == 0 ? delimiter.size() : 0;
  std::vector<std::string> pieces;
  while (true) {
    size_t at = text.find(delimiter, start);
    if (at == std::string::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> configurationModel::splitAtComma(const std::string& text) {
  return tokenize(text, ",");
}

void configurationModel::processOSArgument() {
  std::vector<std::string> values = getArgumentValues("--os");
  if (values.empty()) values = getArgumentValues("-o");
  if (!values.empty() && values[0] == "none" && !isOptionGiven("-L") && !isOptionGiven("--latest")) {
    options.push_back("--latest");
  }
}

bool configurationModel::processControllerArguments(const ControllerOptionList& list) {
  if (!commands.empty()) {
    bool matched = false;
    for (const std::string& word : commands) {
      if (findAcceptedArgument(word, list) >= 0) {
        matched = true;
      } else {
        log(3, "configurationModel::processControllerArguments():  command " + word + " not in supported.");
      }
    }
    if (!matched) return false;
  } else {
    log(3, "configurationModel::processControllerArguments():  command list is empty.");
  }
  ++acceptedListCount;
  mergeAcceptedOptions(list);
  return true;
}

void configurationModel::mergeAcceptedOptions(const ControllerOptionList& list) {
  for (const auto& entry : list) {
    if (entry.first.empty() || entry.first[0] != '-') continue;
    if (findAcceptedArgument(entry.first, acceptedOptions) < 0) acceptedOptions.push_back(entry);
  }
}
