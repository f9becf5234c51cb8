#pragma once
// How the programs name an SSH server and its known-hosts file, the same for
// every client of this library.

#include <string>

namespace sshsession {

// Splits an SSH server address into host and port: "host", "host:port",
// "[host]" or "[host]:port", or a bare IPv6 address ("fe80::1", with an
// optional "%zone"), whose port then needs the brackets. `port` is
// `defaultPort` when the address names none. False, with `host` and `port`
// unspecified, when the host is empty, the port is not a number from 1 to
// 65535, or text with more than one colon outside brackets is no IPv6
// address.
bool parseSshAddress(const std::string& address, int defaultPort, std::string& host, int& port);

// The known-hosts file named by the environment variable `variable` (read
// through the OS seam); empty, meaning the user's and the system's files,
// when the variable is unset or empty.
std::string knownHostsFileFrom(const std::string& variable);

}  // namespace sshsession
