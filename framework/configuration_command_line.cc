// Construction of the configuration from the program arguments and the
// command file.
#include <iostream>
#include <unordered_set>

#include "framework/configuration_model.h"
#include "platform/text/text.h"
#include "platform/urltext/url_credentials.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

bool beginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isOptionToken(const std::string& token) { return !token.empty() && token[0] == '-'; }

// A double quote counts unless exactly one backslash stands before it.
bool isUnescapedQuote(const std::string& text, size_t i) {
  if (text[i] != '"') return false;
  bool oneBackslash = i >= 1 && text[i - 1] == '\\' && !(i >= 2 && text[i - 2] == '\\');
  return !oneBackslash;
}

size_t findUnescapedQuote(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (isUnescapedQuote(text, i)) return i;
  }
  return std::string::npos;
}

// Splits at every blank that is not inside a pair of unescaped quotes.
std::vector<std::string> splitOutsideQuotes(const std::string& text) {
  std::vector<bool> quoted(text.size(), false);
  size_t from = 0;
  while (true) {
    size_t open = findUnescapedQuote(text, from);
    if (open == std::string::npos) break;
    size_t close = findUnescapedQuote(text, open + 1);
    if (close == std::string::npos) break;
    for (size_t i = open; i < close; ++i) quoted[i] = true;
    from = close + 1;
  }
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && !quoted[i]) {
      pieces.emplace_back();
    } else {
      pieces.back() += text[i];
    }
  }
  return pieces;
}

// Removes the first pair of unescaped quotes, then turns every \" into ".
std::string unquote(std::string piece) {
  size_t open = findUnescapedQuote(piece, 0);
  if (open != std::string::npos) {
    size_t close = findUnescapedQuote(piece, open + 1);
    if (close != std::string::npos) {
      piece.erase(close, 1);
      piece.erase(open, 1);
    }
  }
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\\' && i + 1 < piece.size() && piece[i + 1] == '"') continue;
    out += piece[i];
  }
  return out;
}

}  // namespace

configurationModel::configurationModel(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");

  if (arguments.size() > 1 && (arguments[1] == "bo" || arguments[1] == "bootable")) {
    collectBootableArguments(arguments);
  } else {
    std::cout << "" << std::endl;
  }

  if (arguments.size() <= 1) {
    argv0 = arguments.empty() ? std::string() : arguments[0];
    programName = argv0.substr(0, argv0.find("_64"));
    acceptedListCount = 1;
  } else {
    parseArguments(arguments);
  }
  registerEventSource();
}

void configurationModel::parseArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> tokens;
  std::vector<std::string> fileTokens;
  bool commandFileNamed = false;
  std::string lastCommandFile;

  argv0 = arguments[0];
  tokens.push_back(arguments[0]);
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (beginsWith(argument, "--commands")) {
      commandFileNamed = true;
      size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        lastCommandFile = argument.substr(equals + 1);
        if (readCommandFile(lastCommandFile, fileTokens)) continue;
      }
    } else if (argument == "-c") {
      commandFileNamed = true;
      if (i + 1 < arguments.size()) {
        lastCommandFile = arguments[i + 1];
        if (readCommandFile(lastCommandFile, fileTokens)) {
          ++i;
          continue;
        }
      }
    }
    tokens.push_back(argument);
  }
  tokens.insert(tokens.end(), fileTokens.begin(), fileTokens.end());

  bool holdsPassword = false;
  bool previousIsPassword = false;
  bool previousTakesPassword = false;  // a password option whose value is the next word
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    commandLine += token + " ";
    // The word after a password option without "=" is its value whatever it
    // looks like: a password may begin with "-" and must not become an
    // option of its own (shown and logged in the clear).
    const bool passwordValue = previousTakesPassword && i > 1;
    // A password option's value, joined by "=" or following as the next word,
    // never reaches the log copy.
    if (passwordValue || (!isOptionToken(token) && previousIsPassword)) {
      maskedCommandLine += "*** ";
    } else if (isOptionToken(token) && isPasswordOption(token)) {
      size_t equals = token.find('=');
      maskedCommandLine += (equals == std::string::npos ? token : token.substr(0, equals + 1) + "***") + " ";
      holdsPassword = true;
    } else {
      // An ftp://user:password@host/ value keeps its password out of the log.
      std::string masked = urltext::MaskURLCredentials(token);
      if (masked != token) holdsPassword = true;
      maskedCommandLine += masked + " ";
    }
    previousIsPassword = !passwordValue && isOptionToken(token) && isPasswordOption(token);
    previousTakesPassword = previousIsPassword && token.find('=') == std::string::npos;

    if (i == 0) {
      programName = token;
    } else if (passwordValue) {
      options.back() += " " + token;
    } else if (i == 1) {
      (isOptionToken(token) ? options : commands).push_back(token);
    } else if (isOptionToken(token)) {
      options.push_back(token);
    } else if (isOptionToken(tokens[i - 1])) {
      options.back() += " " + token;
    } else {
      options.push_back(token);
    }
  }

  // A core file of this run would hold the password in the clear.
  if (holdsPassword) NORXZPK20::TOSSpecific::DisableCoreDumps();

  if (commandFileNamed) {
    commandLine += "\nCommand File: " + lastCommandFile;
    maskedCommandLine += "\nCommand File: " + lastCommandFile;
    dropRepeatedOptions();
  }
}

// The first occurrence of an option wins: the command line's own options come
// before those of the command file. Only options whose name can be cut ("--x="
// or "-x value") are compared.
void configurationModel::dropRepeatedOptions() {
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  for (const std::string& option : options) {
    size_t cut = option.size() > 1 && option[1] == '-' ? option.find('=') : option.find(' ');
    if (cut != std::string::npos && !seen.insert(option.substr(0, cut)).second) continue;
    kept.push_back(option);
  }
  options = std::move(kept);
}

bool configurationModel::readCommandFile(std::string file, std::vector<std::string>& out) {
  std::string portableDir = getEnvironmentVariable("ORX_PORTABLE_EXEC_DIR");
  if (!portableDir.empty()) file = TOSSpecific::RelocateRelativePath(portableDir, file);

  std::string content;
  try {
    if (!TOSSpecific::FileExists(file)) {
      commandFileError = "File " + file + " not found.";
      return false;
    }
    content = TOSSpecific::CaptureFileLoader(file, false);
  } catch (const TZPKException&) {
    std::cout << "Cmd file error" << std::endl;
    return false;
  }

  std::string text;
  for (const std::string& line : NORXZPK20::SplitLines(content)) {
    if (text.empty()) {
      text += line;
    } else if (!line.empty()) {
      text += " " + line;
    }
  }
  // An empty file leaves the words of an earlier command file in place.
  if (text.empty()) return true;
  std::vector<std::string> words;
  for (const std::string& piece : splitOutsideQuotes(text)) {
    std::string word = unquote(piece);
    if (!word.empty()) words.push_back(word);
  }
  out = words;
  return true;
}
