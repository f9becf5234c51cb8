#include "comparison/template_text.h"

#include <cctype>

#include "framework/configuration_model.h"

std::string TrimRightBlanks(const std::string& text) {
  std::string::size_type last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string LowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TextBetween(const std::string& text, std::string::size_type from,
                        std::string::size_type to) {
  if (from == std::string::npos || to == std::string::npos || to < from || from > text.size()) {
    return std::string();
  }
  return text.substr(from, to - from);
}

std::string TextBefore(const std::string& text, std::string::size_type pos) {
  return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string TextFrom(const std::string& text, std::string::size_type pos) {
  return pos == std::string::npos || pos > text.size() ? std::string() : text.substr(pos);
}

std::vector<std::string> SplitDollarList(const std::string& list) {
  return configurationModel::tokenize(list, "$$");
}
