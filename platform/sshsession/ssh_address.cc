#include "platform/sshsession/ssh_address.h"

#include <arpa/inet.h>

#include "platform/zpkos/os_specific.h"

namespace sshsession {
namespace {

// A literal IPv6 address, optionally followed by a non-empty "%zone".
bool isIpv6Address(const std::string& text) {
  size_t percent = text.find('%');
  if (percent != std::string::npos && percent + 1 == text.size()) return false;
  in6_addr address;
  return inet_pton(AF_INET6, text.substr(0, percent).c_str(), &address) == 1;
}

// A port number from 1 to 65535 in plain decimal digits.
bool parsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

}  // namespace

bool parseSshAddress(const std::string& address, int defaultPort, std::string& host, int& port) {
  port = defaultPort;
  if (!address.empty() && address.front() == '[') {
    size_t close = address.find(']');
    if (close == std::string::npos) return false;
    host = address.substr(1, close - 1);
    if (close + 1 < address.size()) {
      if (address[close + 1] != ':' || !parsePort(address.substr(close + 2), port)) return false;
    }
    return !host.empty();
  }
  size_t colon = address.find(':');
  if (colon == std::string::npos) {
    host = address;
    return !host.empty();
  }
  if (address.find(':', colon + 1) != std::string::npos) {
    // Two colons or more: an IPv6 address without a port, or nothing.
    host = address;
    return isIpv6Address(address);
  }
  host = address.substr(0, colon);
  return !host.empty() && parsePort(address.substr(colon + 1), port);
}

std::string knownHostsFileFrom(const std::string& variable) {
  return NORXZPK20::TOSSpecific::GetEnv(variable).value_or("");
}

}  // namespace sshsession
