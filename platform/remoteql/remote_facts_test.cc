#include "platform/remoteql/remote_facts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/remoteql/remote_interface.h"
#include "platform/remoteql/ssh_remote.h"
#include "platform/zpkos/os_specific.h"

namespace ReHKB {
namespace {

TEST(RemoteFacts, FromReleaseFilesArchitectureAndProduct) {
  struct Case {
    const char* what;
    const char* output;
    std::uint16_t os;
    std::uint16_t arch;
    const char* machineType;
  };
  const Case cases[] = {
      {"RHEL 5 on a 7979",
       "[os-release]\n[redhat-release]\nRed Hat Enterprise Linux Server release 5.3 (Tikanga)\n[SuSE-release]\n"
       "[vmware-release]\n[uname-m]\nx86_64\n[product-name]\nSystem x3650 -[7979AC1]-\n",
       203, 2, "7979AC1"},
      {"RHEL 4 from os-release, 32 bit", "[os-release]\nNAME=\"Red Hat\"\nID=\"rhel\"\nVERSION_ID=\"4.8\"\n[uname-m]\ni686\n",
       202, 1, ""},
      {"SLES 11", "[SuSE-release]\nSUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n[uname-m]\nx86_64\n",
       207, 2, ""},
      {"SLES 10 from os-release", "[os-release]\nID=sles\nVERSION_ID=10.4\n", 206, 0, ""},
      {"ESX 3.5 before the others", "[redhat-release]\nRed Hat Enterprise Linux Server release 3\n[vmware-release]\nVMware ESX Server 3.5\n",
       303, 0, ""},
      {"ESX 4.0", "[vmware-release]\nVMware ESX 4.0 (Kandinsky)\n", 304, 0, ""},
      {"Debian is unknown", "[os-release]\nID=debian\nVERSION_ID=\"12\"\n[uname-m]\naarch64\n[product-name]\nStandard PC\n",
       0, 0, "Standard PC"},
      {"CR LF and blanks", "[uname-m]\r\n  x86_64 \r\n[product-name]\r\n-[8853]-\r\n", 0, 2, "8853"},
      {"a terminal escape in the product name", "[product-name]\nPC -[88\x1b(B\x07" "53]-\n", 0, 0, "88?(B?53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteFacts facts;
    ASSERT_TRUE(parseRemoteFacts(c.output, facts));
    EXPECT_EQ(facts.os, c.os);
    EXPECT_EQ(facts.arch, c.arch);
    EXPECT_EQ(facts.machineType, c.machineType);
  }
  RemoteFacts none;
  EXPECT_FALSE(parseRemoteFacts("sh: cat: not found\n", none));
}

TEST(RemoteShellQuoting, EveryArgumentArrivesLiterally) {
  const std::vector<std::string> args{"printf", "%s|", "a b", "$(touch /tmp/qlpki_quoting_x)", "`id`", "$HOME",
                                      "it's", "\"q\"", "back\\slash", ";", "&&", ""};
  const std::string line = quoteForRemoteShell(args);
  EXPECT_EQ(quoteForRemoteShell({"it's"}), "'it'\\''s'");
  std::remove("/tmp/qlpki_quoting_x");
  // The line is what a remote shell receives: hand it to a POSIX shell.
  NORXZPK20::TProcessRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", line};
  const std::string out = NORXZPK20::TOSSpecific::RunProcess(request).output;
  EXPECT_EQ(out, "a b|$(touch /tmp/qlpki_quoting_x)|`id`|$HOME|it's|\"q\"|back\\slash|;|&&||");
  EXPECT_NE(access("/tmp/qlpki_quoting_x", F_OK), 0);
}

}  // namespace
}  // namespace ReHKB
