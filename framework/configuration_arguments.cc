// The argument check run before any step.
#include "framework/configuration_model.h"
#include "platform/urltext/url_credentials.h"

#include <string_view>
#include <unordered_map>

namespace {

// The option as it may be shown or logged: a password value, also one
// inside a URL, becomes "***".
std::string shown(const std::string& option) {
  if (!configurationModel::isPasswordOption(option)) return urltext::MaskURLCredentials(option);
  std::string name = configurationModel::namePart(option);
  return name.size() < option.size() ? name + option[name.size()] + "***" : option;
}

}  // namespace

std::string configurationModel::getErrors(bool allowNoCommand) const {
  std::string errors;
  if (acceptedListCount > 0) {
    if (commands.empty() && !allowNoCommand) errors += "\nYou did not enter a command, please try again.";
    std::vector<std::string> invalid = getInvalidOptions();
    if (!invalid.empty()) {
      errors += "\nInvalid Arguments: ";
      for (const std::string& option : invalid) errors += shown(option) + " ";
    }
    // Counted once for all options (what countArgument gives for each), so
    // that a command file of many options is checked in linear time.
    std::unordered_map<std::string_view, int> occurrences;
    for (const std::string& option : options) {
      ++occurrences[std::string_view(option).substr(0, option.find('='))];
    }
    for (const std::string& option : options) {
      if (findAcceptedArgument(option, acceptedOptions) < 0) continue;
      std::string name = namePart(option);
      auto seen = occurrences.find(std::string_view(name).substr(0, name.find('=')));
      if (seen != occurrences.end() && seen->second > 1) {
        errors += "\nToo many occurences of an argument: " + name + "\n";
      }
      std::string separator = getSeparator(name);
      size_t at = option.find(separator);
      if (at == std::string::npos || at + 1 >= option.size()) {
        errors += "\nExpected a different argument seperator for: " + name +
                  " or you did not supply a modifier where one was required.\n";
      }
      if (separator.empty() &&
          (option.find('=') != std::string::npos || option.find(' ') != std::string::npos)) {
        errors += "\nYou gave a modifier to an argument: " + name + " that was not expecting it.\n";
      }
    }
  } else if (!commands.empty()) {
    errors += "\nInvalid command given, you entered: ";
    for (const std::string& word : commands) errors += word + " ";
  }
  if (!commandFileError.empty()) errors += "\n" + commandFileError;
  return errors;
}
