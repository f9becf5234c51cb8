/*
 * Tests parseSshAddress with a table of accepted and rejected address forms, and checks that the
 * default port applies only when the address names none. knownHostsFileFrom is tested through a
 * substitute OS environment. Variables answers lookups from a fixed map, and TScopedOSEnv installs
 * it for one test, so no real environment variable is read or changed.
 */
#include "platform/sshsession/ssh_address.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/zpkos/os_env.h"

namespace sshsession {
namespace {

TEST(SshAddress, HostAndPort) {
  struct Case {
    const char* address;
    bool ok;
    const char* host;
    int port;
  };
  // Rows with ok false check only the result; their host and port are not compared.
  const Case cases[] = {
      {"server1", true, "server1", 22},
      {"127.0.0.1:2222", true, "127.0.0.1", 2222},
      {"[::1]:2200", true, "::1", 2200},
      {"[fe80::1]", true, "fe80::1", 22},
      {"[server1]:65535", true, "server1", 65535},
      // A bare IPv6 address is one host; its port needs the brackets.
      {"fe80::1", true, "fe80::1", 22},
      {"::1:2222", true, "::1:2222", 22},
      {"fe80::", true, "fe80::", 22},
      {"::ffff:10.0.0.1", true, "::ffff:10.0.0.1", 22},
      {"fe80::1%eth0", true, "fe80::1%eth0", 22},
      {"fe80::1%", false, "", 0},
      {"host:22:33", false, "", 0},
      {"server1::22", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:022222", false, "", 0},
      {"host:22x", false, "", 0},
      {"host:-1", false, "", 0},
      {"", false, "", 0},
      {":22", false, "", 0},
      {"[]:22", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[::1]:", false, "", 0},
      {"[::1", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = 0;
    // Every row uses 22 as the default port.
    EXPECT_EQ(parseSshAddress(c.address, 22, host, port), c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.address;
      EXPECT_EQ(port, c.port) << c.address;
    }
  }
}

TEST(SshAddress, DefaultPortOnlyWhenNoneIsNamed) {
  std::string host;
  int port = 0;
  // 6090 comes back only for the forms without a port; the bracketed form's own 22 wins.
  ASSERT_TRUE(parseSshAddress("mm1", 6090, host, port));
  EXPECT_EQ(port, 6090);
  ASSERT_TRUE(parseSshAddress("fe80::1", 6090, host, port));
  EXPECT_EQ(port, 6090);
  ASSERT_TRUE(parseSshAddress("[fe80::1]:22", 6090, host, port));
  EXPECT_EQ(port, 22);
}

// Variables come from the OS seam, so a test's environment reaches the rule.
class Variables : public NORXZPK20::TOSEnvWrapper {
 public:
  // Only GetVariable is overridden; everything else goes to the Posix environment.
  explicit Variables(std::map<std::string, std::string> values)
      : TOSEnvWrapper(TOSEnv::Posix()), values_(std::move(values)) {}
  std::optional<std::string> GetVariable(const std::string& name) override {
    auto found = values_.find(name);
    // An absent name acts as an unset variable.
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

TEST(SshKnownHosts, FileNamedByTheVariableElseTheDefaultFiles) {
  Variables env({{"SET_KNOWN_HOSTS", "/etc/qlpki/known_hosts"}, {"EMPTY_KNOWN_HOSTS", ""}});
  NORXZPK20::TScopedOSEnv scoped(&env);
  EXPECT_EQ(knownHostsFileFrom("SET_KNOWN_HOSTS"), "/etc/qlpki/known_hosts");
  // An empty value and an unset variable both give "".
  EXPECT_EQ(knownHostsFileFrom("EMPTY_KNOWN_HOSTS"), "");
  EXPECT_EQ(knownHostsFileFrom("UNSET_KNOWN_HOSTS"), "");
}

}  // namespace
}  // namespace sshsession
