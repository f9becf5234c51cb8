/*
 * Runs the internet probes and the updaterepo transfers against local servers. One web server
 * serves plain HTTP and TLS with a generated test CA. One proxy offers an open port and a port
 * that requires credentials. All of them start once per suite and are shared by every test. The
 * tests check proxy statuses, that proxy variables from the environment are ignored, how transfer
 * errors are classified, and that certificate names are read only from a verified server.
 */
#include "platform/inetprobe/inet_probe.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testservers/test_servers.h"
#include "platform/updaterepo/repository.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// One nginx (plain and TLS) and one squid for the whole suite.
class ServersTest : public ::testing::Test {
 protected:
  // The shared objects are created on the heap so that they outlive each test; the TLS files are
  // made before the web server that uses them.
  static void SetUpTestSuite() {
    files_ = new TempDir("probe");
    std::filesystem::create_directory(files_->path() + "/www");
    files_->Write("www/repository.txt", "qlpki-update-repository\nformat 1\n");
    files_->Write("www/big.bin", std::string(300000, 'z'));
    tls_ = new TlsFiles(makeTestCertificates(files_->path(), "Equifax Secure Certificate Authority", "localhost"));
    nginx_ = new NginxServer(files_->path() + "/www", "", "", tls_);
    squid_ = new SquidServer("proxyuser", "pa:ss word");
  }
  // Deletes in the reverse order of creation, so the servers stop before their files go away.
  static void TearDownTestSuite() {
    delete squid_;
    delete nginx_;
    delete tls_;
    delete files_;
  }
  void SetUp() override {
    // If a server failed to start, each test stops here instead of reporting confusing transfer
    // errors.
    ASSERT_TRUE(nginx_->started());
    ASSERT_TRUE(squid_->started());
  }
  // The connect timeout of 5 s gives testProxy a 10 s limit on the whole transfer.
  static updaterepo::TransferSettings viaProxy(int port, const std::string& user = "", const std::string& password = "") {
    updaterepo::TransferSettings s;
    s.proxy = {true, "127.0.0.1", port, user, password};
    s.connectTimeoutSeconds = 5;
    return s;
  }

  static TempDir* files_;
  static TlsFiles* tls_;
  static NginxServer* nginx_;
  static SquidServer* squid_;
};
TempDir* ServersTest::files_ = nullptr;
TlsFiles* ServersTest::tls_ = nullptr;
NginxServer* ServersTest::nginx_ = nullptr;
SquidServer* ServersTest::squid_ = nullptr;

TEST_F(ServersTest, ProxyTestTellsOpenAuthenticatedAndClosedProxiesApart) {
  std::string url = nginx_->url() + "/repository.txt";
  inetprobe::ProxyTestResult open = inetprobe::testProxy(viaProxy(squid_->openPort()), url);
  EXPECT_TRUE(open.answered);
  EXPECT_EQ(open.status, 200);
  EXPECT_EQ(inetprobe::testProxy(viaProxy(squid_->authPort()), url).status, 407);
  EXPECT_EQ(inetprobe::testProxy(viaProxy(squid_->authPort(), "proxyuser", "wrong"), url).status, 407);
  // A ":" and a blank in the password stay intact: user and password are set apart.
  EXPECT_EQ(inetprobe::testProxy(viaProxy(squid_->authPort(), "proxyuser", "pa:ss word"), url).status, 200);
  // Nothing listens on the free port, so no status arrives and curl's error text is reported.
  inetprobe::ProxyTestResult closed = inetprobe::testProxy(viaProxy(freeLoopbackPort()), url);
  EXPECT_FALSE(closed.answered);
  EXPECT_FALSE(closed.error.empty());
  // Confirms that the proxied requests reached the web server.
  EXPECT_THAT(nginx_->accessLog(), HasSubstr("GET /repository.txt"));
}

TEST_F(ServersTest, EnvironmentProxiesAreNeitherAddedNorBypassing) {
  // http_proxy would send the direct transfer to a closed port; no_proxy
  // would let the proxied one bypass squid.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(freeLoopbackPort())).c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // The direct fetch succeeds only if http_proxy from the environment is ignored.
  updaterepo::Transfer direct({});
  std::string body;
  EXPECT_TRUE(direct.fetchToMemory(nginx_->url() + "/repository.txt", 1000, body).ok());
  std::string before = squid_->accessLog();
  updaterepo::Transfer proxied(viaProxy(squid_->openPort()));
  EXPECT_TRUE(proxied.fetchToMemory(nginx_->url() + "/big.bin", 1000000, body).ok());
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  EXPECT_EQ(body.size(), 300000u);
  // Only log lines past the earlier length count, so the entry must come from this fetch: no_proxy
  // did not make it bypass the proxy.
  EXPECT_THAT(squid_->accessLogOnceItHolds("/big.bin", before.size()), HasSubstr("/big.bin"));
}

TEST_F(ServersTest, HttpErrorsAreClassified) {
  updaterepo::Transfer transfer({});
  std::string body;
  EXPECT_EQ(transfer.fetchToMemory(nginx_->url() + "/missing", 1000, body).status, updaterepo::TransferStatus::kNotFound);
  // The 300000-byte file exceeds the 1000-byte limit.
  EXPECT_EQ(transfer.fetchToMemory(nginx_->url() + "/big.bin", 1000, body).status, updaterepo::TransferStatus::kTooLarge);
  updaterepo::Transfer refused(viaProxy(squid_->authPort()));
  EXPECT_EQ(refused.fetchToMemory(nginx_->url() + "/repository.txt", 1000, body).status,
            updaterepo::TransferStatus::kProxyAuthRequired);
}

TEST_F(ServersTest, CertificateProbeReadsTheNamesOfAVerifiedServerOnly) {
  updaterepo::TransferSettings trusted;
  trusted.caFile = tls_->caCert;
  std::string url = "https://localhost:" + std::to_string(nginx_->tlsPort()) + "/repository.txt";
  inetprobe::CertificateNames names = inetprobe::probeServerCertificate(trusted, url);
  ASSERT_TRUE(names.ok) << names.error;
  // The issuer and subject values come back in the order of their entries in the test certificate.
  EXPECT_THAT(names.issuer, ElementsAre("US", "Equifax", "Equifax Secure Certificate Authority"));
  EXPECT_THAT(names.subject, ElementsAre("US", "State", "Town", "Orx", "localhost"));
  // Without the test CA the chain check fails; a name the certificate does not carry too.
  EXPECT_FALSE(inetprobe::probeServerCertificate({}, url).ok);
  std::string byAddress = "https://127.0.0.1:" + std::to_string(nginx_->tlsPort()) + "/";
  // The certificate carries no entry for the address, so the host check fails.
  EXPECT_FALSE(inetprobe::probeServerCertificate(trusted, byAddress).ok);
  // The plain URL is turned away before any connection by the https-only check.
  EXPECT_FALSE(inetprobe::probeServerCertificate(trusted, nginx_->url() + "/").ok);
}

}  // namespace
