/*
 * GKPTool parses argv once, in its constructor, into a command, option fields and an invalid_
 * flag. run then dispatches on the command, turns any exception into code 255 and always reports.
 * The log is created before parsing, in GKPTOOL_LOG_DIR or the default directory, because parsing
 * already logs the masked command line. report writes the result name and version, the code text
 * and a final "returnCode=" line to both out_ and the log.
 */
#include "gkptool/gkp_tool.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>

#include "gkptool/gkp_return_codes.h"
#include "gkptool/gkp_text.h"
#include "platform/text/text.h"
#include "platform/urltext/url_credentials.h"
#include "platform/zpkos/os_specific.h"

namespace gkptool {

using NORXZPK20::TOSSpecific;

const char kProxyPasswordEnvironment[] = "GKPTOOL_PROXY_PASSWORD";

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The option name is the part before "=", lower-cased. Any dash argument whose name contains
// "password" counts, such as "--Proxy-Password=x".
bool isPasswordOption(const std::string& argument) {
  return argument.rfind("-", 0) == 0 &&
         NORXZPK20::ToLowerAscii(argument.substr(0, argument.find('='))).find("password") != std::string::npos;
}

// The command line as logged: every password value shown as "***", whether
// it follows "=" or stands as the next argument.
std::string maskedCommandLine(int argc, char** argv) {
  std::string line;
  bool maskNext = false;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i] ? argv[i] : "";
    if (maskNext) {
      line += "*** ";
      maskNext = false;
      continue;
    }
    // i > 0 leaves the program name alone. "--proxy-password secret" is logged as
    // "--proxy-password *** ", and "--proxy-password=secret" as "--proxy-password=***".
    if (i > 0 && isPasswordOption(argument)) {
      size_t eq = argument.find('=');
      if (eq == std::string::npos) {
        maskNext = true;
      } else {
        argument = argument.substr(0, eq + 1) + "***";
      }
    } else {
      argument = urltext::MaskURLCredentials(argument);  // --proxy-address=http://user:pw@host/
    }
    line += argument + " ";
  }
  return line;
}

}  // namespace

GKPTool::GKPTool(int argc, char** argv) : GKPTool(argc, argv, std::cout) {}

GKPTool::GKPTool(int argc, char** argv, std::ostream& out) : out_(out) {
  if (std::optional<std::string> dir = TOSSpecific::GetEnv("GKPTOOL_LOG_DIR")) {
    log_ = std::make_unique<GKPToolLog>(*dir);
    logDir_ = *dir;
  } else {
    log_ = std::make_unique<GKPToolLog>();
    logDir_ = GKPToolLog::defaultDirectory();
  }
  parseCommandLine(argc, argv);
}

GKPTool::~GKPTool() = default;

void GKPTool::parseCommandLine(int argc, char** argv) {
  if (argc <= 1) {
    logMessage("No argument is given.\n");
    return;
  }
  logMessage("Command execute: " + maskedCommandLine(argc, argv) + "\n");
  // argv[1] becomes the command only when it has no dash. "gkptool --help" leaves the command
  // empty, so run returns 1 and prints the usage.
  std::string first = argv[1];
  if (!contains(first, "-")) command_ = first;

  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.rfind("--", 0) == 0) {
      // A double-dash option takes its value after the last "=". Without one, as with "--latest",
      // the value is empty.
      size_t eq = argument.rfind('=');
      if (eq == std::string::npos)
        options_.emplace_back(argument, "");
      else
        options_.emplace_back(argument.substr(0, eq), argument.substr(eq + 1));
    } else if (argument.rfind("-", 0) == 0 && i + 1 < argc) {
      options_.emplace_back(argument, argv[i + 1]);
      ++i;
    }
    // Anything else (a bare word, a single-dash option as the last argument) is ignored.
  }

  bool passwordGiven = false;
  // Options are applied in the given order, so for a repeated option the last one wins. -o and -a
  // clear their lists first.
  for (const auto& [name, value] : options_) {
    if (name == "--proxy-password") passwordGiven = true;
    interpretOption(name, value);
  }
  // The environment is consulted only when no --proxy-password option appears at all, so an
  // explicit empty value blocks it.
  if (!passwordGiven)
    proxyPassword_ = TOSSpecific::GetEnv(kProxyPasswordEnvironment).value_or("");
  // A user and password inside the proxy address are taken out of it, so
  // that neither reaches the service client's property file; --proxy-user
  // and the password given apart win.
  urltext::URLWithoutCredentials inAddress = urltext::SplitURLCredentials(proxyAddress_);
  if (inAddress.hadCredentials) {
    proxyAddress_ = inAddress.url;
    if (proxyUser_.empty()) {
      proxyUser_ = inAddress.user;
      if (proxyPassword_.empty()) proxyPassword_ = inAddress.password;
    }
  }
  // A core file of this run would hold the password in the clear.
  if (!proxyPassword_.empty()) TOSSpecific::DisableCoreDumps();

  // These four options are needed for every command. Missing any of them sets invalid_, which
  // makes report print the usage.
  if (localDir_.empty() || machineTypes_.empty() || osWords_.empty() || archTypes_.empty())
    invalid_ = true;
}

void GKPTool::interpretOption(const std::string& name, const std::string& value) {
  if (name == "-l") {
    localDir_ = value;
  } else if (name == "-s") {
    secondDir_ = value;
  } else if (name == "-t") {
    targetDir_ = value;
  } else if (name == "-o") {
    osWords_.clear();
    rawOSWords_ = value;
    for (const std::string& item : splitAtCommas(value)) {
      // This is a substring test, so "-o rhel5,all" gives "rhel5" followed by the eight words.
      if (contains(item, "all")) {
        for (std::string_view word : gkpAllOSWords()) osWords_.emplace_back(word);
      } else {
        osWords_.push_back(item);
      }
    }
  } else if (name == "-m") {
    machineTypes_ = splitAtCommas(value);
    rawMachineTypes_ = value;
  } else if (name == "-a") {
    archTypes_.clear();
    rawArchTypes_ = value;
    for (const std::string& item : splitAtCommas(value)) {
      // Only the exact item "all" gives codes 1 and 2. An unknown word such as "arm" maps to 0 and
      // sets invalid_.
      if (item == "all") {
        archTypes_.push_back(1);
        archTypes_.push_back(2);
      } else if (int arch = getArchType(item)) {
        archTypes_.push_back(arch);
      } else {
        invalid_ = true;
      }
    }
  } else if (name == "--proxy-address") {
    proxyAddress_ = value;
  } else if (name == "--proxy-port") {
    proxyPort_ = value;
  } else if (name == "--proxy-user") {
    proxyUser_ = value;
  } else if (name == "--proxy-password") {
    proxyPassword_ = value;
  } else if (name == "--latest") {
    latest_ = true;
  } else if (name == "--report") {
    report_ = true;
  } else if (!contains(name, "help")) {
    invalid_ = true;
  }
}

int GKPTool::getArchType(const std::string& word) {
  if (word == "x86" || word == "32") return 1;
  if (word == "x64" || word == "64") return 2;
  return 0;
}

int GKPTool::getOSType(const std::string& word) {
  // A word that starts with a digit is read as the code itself, so "203" and "203abc" both give
  // 203.
  if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
    return static_cast<int>(leadingInteger(word));
  std::string w = NORXZPK20::ToLowerAscii(word);
  // These substrings are tested before the exact table, so "windowsXP" (lower-cased "windowsxp")
  // gives 103.
  for (const char* windows : {"windows", "2003", "vista", "2008", "xp", "7"})
    if (contains(w, windows)) return 103;
  static const std::pair<const char*, int> kExact[] = {
      {"winpe", 104}, {"rhel3", 201}, {"rhel4", 202}, {"rhel5", 203},  {"sles8", 204},
      {"sles9", 205}, {"sles10", 206}, {"sles11", 207}, {"all", 999}};
  for (const auto& [name, code] : kExact)
    if (w == name) return code;
  // A VMware word containing 2 or 3 gives 201, one containing 4 gives 203, and any other gives
  // 201.
  if (contains(w, "vmware")) {
    if (contains(w, "2") || contains(w, "3")) return 201;
    if (contains(w, "4")) return 203;
    return 201;
  }
  return 0;
}

// Only the first OS word and the first architecture are used.
int GKPTool::firstOSCode() const { return osWords_.empty() ? 0 : getOSType(osWords_.front()); }

int GKPTool::firstArchCode() const { return archTypes_.empty() ? 0 : archTypes_.front(); }

std::string GKPTool::getLogDirectory() {
  // The separator is appended at most once, because logDir_ itself keeps it. An empty directory
  // becomes the separator alone.
  if (logDir_.empty() || logDir_.back() != TOSSpecific::kFileSeparator.back())
    logDir_ += TOSSpecific::kFileSeparator;
  return logDir_;
}

int GKPTool::run() {
  // The default of 1 makes an empty or unknown command report an invalid command line.
  int code = kGKPInvalidCommandLine;
  try {
    if (command_ == "compareweb")
      code = compareWeb();
    else if (command_ == "comparelocal")
      code = compareLocal();
    else if (command_ == "acquire")
      code = acquire();
    else if (command_ == "copy")
      code = copy();
    else if (command_ == "expand")
      code = expand();
  } catch (const std::exception& e) {
    logMessage(std::string("GKPTool::run() : ") + e.what() + "\n");
    code = kGKPInternalFailure;
  } catch (...) {
    logMessage("GKPTool::run() : unknown exception\n");
    code = kGKPInternalFailure;
  }
  // report runs even after an exception, so the output always ends with a return code.
  report(static_cast<unsigned>(code));
  return code;
}

void GKPTool::printUsage() { out_ << "\n" << gkpUsageText() << "\n"; }

void GKPTool::report(unsigned code) {
  // The usage is printed for invalid options as well as for code 1.
  if (invalid_ || code == kGKPInvalidCommandLine) printUsage();
  if (!resultName_.empty()) {
    out_ << "Latest supported GKP=" << resultName_ << "\nVersion=" << resultVersion_ << "\n";
    logMessage("Latest supported GKP=" + resultName_ + "; Version=" + resultVersion_ + "\n");
  }
  // Codes without a row print no text line.
  if (std::optional<std::string_view> text = gkpReturnCodeText(code)) {
    out_ << *text << "\n";
    logMessage(std::string(*text) + "\n");
  }
  out_ << "returnCode=" << code << "\n";
  out_.flush();
  logMessage("returnCode=" + std::to_string(code) + "\n");
}

}  // namespace gkptool
