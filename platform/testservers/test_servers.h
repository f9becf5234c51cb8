#pragma once
// Real servers for the acquisition tests, on 127.0.0.1 and free ports, each
// with its own configuration in a temporary directory, waited for after the
// start and stopped by pid: nginx serving a directory (a basic-auth area and
// a TLS port when asked) and squid as a proxy with an open port and a port
// that asks for basic authentication. Test code only.

#include <cstddef>
#include <string>

#include "platform/testing/background_process.h"
#include "platform/testing/loopback_ports.h"
#include "platform/testing/temp_dir.h"

struct TlsFiles {
  std::string caCert;      // PEM of the test CA
  std::string serverCert;  // PEM of the server certificate, signed by the CA
  std::string serverKey;
};

// Makes a test CA and a server certificate for `host` in `dir` with the
// openssl program: the CA's name is C=US, O=Equifax, OU=<issuer>; the
// server's subject is C=US, ST=State, L=Town, O=Orx, CN=<host>.
TlsFiles makeTestCertificates(const std::string& dir, const std::string& issuer, const std::string& host);

class NginxServer {
 public:
  // Serves `root`; requests of a path holding "/preview/" need
  // user:password (basic authentication) when `previewUser` is not empty;
  // files of a path holding "/trickle/" are sent at 2 bytes a second.
  NginxServer(const std::string& root, const std::string& previewUser = "", const std::string& previewPassword = "",
              const TlsFiles* tls = nullptr);
  ~NginxServer();
  bool started() const { return server_.running(); }
  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // One line per request: address, request line, status, bytes and the Via
  // header a proxy adds ("via=" followed by it in double quotes).
  std::string accessLog() const;

 private:
  TempDir dir_{"nginx"};
  int port_ = 0;
  int tlsPort_ = 0;
  BackgroundProcess server_;
};

class SquidServer {
 public:
  // The open port passes everyone from 127.0.0.1; the other port asks for
  // user:password (HTTP 407 until they are given).
  SquidServer(const std::string& user, const std::string& password);
  ~SquidServer();
  bool started() const { return server_.running(); }
  int openPort() const { return openPort_; }
  int authPort() const { return authPort_; }
  std::string accessLog() const;
  // The access log past its first `from` bytes once that part holds `text`,
  // or as it is after 10 s: squid writes a request's line when the
  // transaction ends, which can be after its client has read the whole answer.
  std::string accessLogOnceItHolds(const std::string& text, std::size_t from = 0) const;

 private:
  TempDir dir_{"squid"};
  int openPort_ = 0;
  int authPort_ = 0;
  BackgroundProcess server_;
};
