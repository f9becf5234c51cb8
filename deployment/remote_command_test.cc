/*
 * Checks the platform tables on known and edge ids, and that buildRemoteCommandLine drops the
 * remote and local options, adds its own, and renders the text and wire forms.
 */
#include "deployment/remote_command.h"

#include <gtest/gtest.h>

namespace {

TEST(RemotePlatformNames, OsArchitectureInstallerAndPrefix) {
  struct Case {
    std::uint16_t os;
    std::uint16_t arch;
    const char* osName;
    const char* installer;
    bool posixPrefix;
  };
  // 110 still gets the Windows installer but neither a name nor a prefix; 203 with arch 0 gets no
  // installer yet keeps its prefix; 303 and 304 use the rhel3 and rhel5 builds.
  const Case cases[] = {
      {103, 1, "windows", "qlpki400.exe", false}, {110, 2, "unknown", "qlpki400.exe", false},
      {201, 1, "rhel3", "qlpki400.rhel3", true},  {203, 2, "rhel5", "qlpki400.rhel5", true},
      {207, 2, "sles11", "qlpki400.sles11", true}, {303, 2, "vmware", "qlpki400.rhel3", true},
      {304, 1, "vmware4", "qlpki400.rhel5", true}, {203, 0, "rhel5", "", true},
      {0, 2, "unknown", "", false},              {208, 2, "unknown", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os);
    EXPECT_EQ(remoteOsName(c.os), c.osName);
    EXPECT_EQ(getRemoteInstallerName(c.os, c.arch), c.installer);
    const std::string prefix = getRemoteEnvironmentPrefix(c.os);
    if (c.posixPrefix) {
      EXPECT_EQ(prefix, "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; ");
    } else if (c.os >= 101 && c.os <= 109) {
      EXPECT_EQ(prefix, "set ZPK_LOGLEVEL=4 & set QLPKI_CLEAN_INVFILE=1 & ");
    } else {
      EXPECT_EQ(prefix, "");
    }
  }
  EXPECT_EQ(remoteArchName(1), "x86");
  EXPECT_EQ(remoteArchName(2), "x86_64");
  EXPECT_EQ(remoteArchName(3), "unknown");
  // gkptool's -a takes x86 and x64 only.
  EXPECT_EQ(gkptoolArchName(2), "x64");
  EXPECT_EQ(gkptoolArchName(1), "x86");
}

TEST(RemoteCommandLine, LeavesOutRemoteAndLocalOptionsAndAddsUnattendedAndLocal) {
  const std::string prefix = getRemoteEnvironmentPrefix(207);
  // Of the ten options only "-x" and "-i ..." survive, so args holds six elements: the installer
  // path, "update", those two, "--unattended" and "--local=/home/u/q/". The "$(...)" text appears
  // inside single quotes in the wire form.
  RemoteCommandLine line = buildRemoteCommandLine(
      prefix, "/home/u/q/", "qlpki400.sles11", {"update"},
      {"--remote=10.0.0.5", "--remote-user=admin", "--remote-password=x y", "-l /srv/packs", "--remote-dir=/home/u/q",
       "-x", "-u", "--unattended", "-i ab$(touch /tmp/x)", "--local=/srv/other"});
  EXPECT_EQ(line.text,
            "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; \"/home/u/q/qlpki400.sles11\" \"update\" \"-x\" "
            "\"-i ab$(touch /tmp/x)\" \"--unattended\" \"--local=/home/u/q/\"");
  EXPECT_EQ(line.wire,
            "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; '/home/u/q/qlpki400.sles11' 'update' '-x' "
            "'-i ab$(touch /tmp/x)' '--unattended' '--local=/home/u/q/'");
  EXPECT_EQ(line.args.size(), 6u);
}

TEST(RemoteCommandLine, WindowsDirectoryEndsWithADoubledBackslashAndSemdestroyComesLast) {
  // "--remote-semdestroy" becomes a final "--semdestroybeforerun", and the local argument, which
  // ends in a backslash, is written with that backslash doubled before its closing quote.
  RemoteCommandLine line = buildRemoteCommandLine("", "c:\\temp\\", "qlpki400.exe", {"co"},
                                                  {"--remote-semdestroy", "-F"});
  EXPECT_EQ(line.text,
            "\"c:\\temp\\qlpki400.exe\" \"co\" \"-F\" \"--unattended\" \"--local=c:\\temp\\\\\" "
            "\"--semdestroybeforerun\"");
  EXPECT_EQ(line.args.back(), "--semdestroybeforerun");
}

}  // namespace
