#include "platform/remoteql/remote_facts.h"

#include <map>
#include <sstream>

#include "platform/text/peer_lines.h"
#include "platform/text/text.h"

namespace ReHKB {

namespace {

// A value of os-release without blanks and its quotes.
std::string trimmed(const std::string& text) { return NORXZPK20::Trim(text, " \t\r\n\"'"); }

// The leading decimal number of `text`, -1 when it starts with none.
int leadingNumber(const std::string& text) {
  int value = -1;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value) * 10 + (c - '0');
    if (value > 1000) return -1;
  }
  return value;
}

// The number after `word` in `text`, -1 when absent.
int numberAfter(const std::string& text, const std::string& word) {
  size_t at = text.find(word);
  if (at == std::string::npos) return -1;
  size_t digits = text.find_first_not_of(' ', at + word.size());
  return digits == std::string::npos ? -1 : leadingNumber(text.substr(digits));
}

std::uint16_t rhelId(int major) { return major >= 3 && major <= 5 ? static_cast<std::uint16_t>(198 + major) : 0; }
std::uint16_t slesId(int major) { return major >= 8 && major <= 11 ? static_cast<std::uint16_t>(196 + major) : 0; }

std::uint16_t vmwareId(const std::string& text) {
  if (text.find("ESX") == std::string::npos) return 0;
  if (text.find(" 4.") != std::string::npos || text.find(" 4 ") != std::string::npos) return 304;
  if (text.find(" 3.5") != std::string::npos) return 303;
  if (text.find(" 3") != std::string::npos) return 302;
  if (text.find(" 2") != std::string::npos) return 301;
  return 0;
}

std::uint16_t osReleaseId(const std::string& text) {
  std::string id, version;
  std::istringstream lines(text);
  for (std::string line; NORXZPK20::GetLine(lines, line);) {
    if (line.rfind("ID=", 0) == 0) id = trimmed(line.substr(3));
    if (line.rfind("VERSION_ID=", 0) == 0) version = trimmed(line.substr(11));
  }
  if (id == "rhel") return rhelId(leadingNumber(version));
  if (id == "sles" || id == "sled") return slesId(leadingNumber(version));
  return 0;
}

}  // namespace

const std::string& remoteFactsProbe() {
  static const std::string probe =
      "if [ -r .qlpki_remote_facts ]; then cat .qlpki_remote_facts; exit 0; fi; "
      "echo '[os-release]'; cat /etc/os-release 2>/dev/null; "
      "echo '[redhat-release]'; cat /etc/redhat-release 2>/dev/null; "
      "echo '[SuSE-release]'; cat /etc/SuSE-release 2>/dev/null; "
      "echo '[vmware-release]'; cat /etc/vmware-release 2>/dev/null; "
      "echo '[uname-m]'; uname -m; "
      "echo '[product-name]'; cat /sys/class/dmi/id/product_name 2>/dev/null; exit 0";
  return probe;
}

bool parseRemoteFacts(const std::string& output, RemoteFacts& facts) {
  std::map<std::string, std::string> sections;
  std::string current;
  bool any = false;
  std::istringstream lines(output);
  for (std::string line; NORXZPK20::GetLine(lines, line);) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      sections[current];
      any = true;
    } else if (!current.empty()) {
      sections[current] += line + "\n";
    }
  }
  if (!any) return false;

  facts = RemoteFacts{};
  std::uint16_t os = vmwareId(sections["vmware-release"]);
  if (os == 0 && sections["redhat-release"].find("Red Hat Enterprise Linux") != std::string::npos) {
    os = rhelId(numberAfter(sections["redhat-release"], "release"));
  }
  if (os == 0 && sections["SuSE-release"].find("SUSE Linux Enterprise") != std::string::npos) {
    int major = numberAfter(sections["SuSE-release"], "VERSION =");
    if (major < 0) major = numberAfter(sections["SuSE-release"], "Enterprise Server");
    os = slesId(major);
  }
  if (os == 0) os = osReleaseId(sections["os-release"]);
  facts.os = os;

  const std::string machine = trimmed(sections["uname-m"]);
  if (machine == "x86_64" || machine == "amd64") {
    facts.arch = 2;
  } else if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686" || machine == "x86") {
    facts.arch = 1;
  }

  std::string product = trimmed(sections["product-name"]);
  size_t open = product.rfind('[');
  size_t close = open == std::string::npos ? std::string::npos : product.find(']', open);
  // The machine type is logged and names queries: no control character of
  // the peer's passes.
  facts.machineType = NORXZPK20::ReplaceControlCharacters(
      close != std::string::npos ? product.substr(open + 1, close - open - 1) : product);
  return true;
}

}  // namespace ReHKB
