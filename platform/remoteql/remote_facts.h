#pragma once
// The facts of a remote system: a fixed probe runs there and prints, in
// sections, its release files, `uname -m` and the DMI product name. A file
// ".qlpki_remote_facts" in the login's home, in the same format, replaces
// the probe (for a simulated machine):
//
//   [redhat-release]
//   Red Hat Enterprise Linux Server release 5.3 (Tikanga)
//   [uname-m]
//   x86_64
//   [product-name]
//   System x3650 -[7979AC1]-
//
// Sections: os-release, redhat-release, SuSE-release, vmware-release,
// uname-m, product-name.

#include <cstdint>
#include <string>

namespace ReHKB {

struct RemoteFacts {
  std::string machineType;  // the product name's text in "[...]", else all of it
  std::uint16_t os = 0;     // OS id of the installer's table; 0 unknown
  std::uint16_t arch = 0;   // 1 x86, 2 x86_64, 0 unknown
};

// The shell text that prints the facts on the remote system.
const std::string& remoteFactsProbe();

// The facts in the probe's output; false when it has no section at all.
bool parseRemoteFacts(const std::string& output, RemoteFacts& facts);

}  // namespace ReHKB
