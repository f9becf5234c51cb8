/*
 * Starts real nginx and squid servers for tests. Each constructor writes a configuration into its
 * own temporary directory and picks free loopback ports. It then runs the server program through
 * TOSSpecific::RunProcess, adopts the pid the server writes to its pid file, and waits for its
 * ports. A failed start, a missing pid or ports that never open leave the server stopped or never
 * adopted. makeTestCertificates builds a CA and a server certificate by running the openssl
 * program three times. Access logs are read back from the temporary directory on request.
 */
#include "platform/testservers/test_servers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"

using NORXZPK20::TOSSpecific;

namespace {

// A server that puts itself in the background is started without a time
// limit: a time-limited program's group is ended when it exits, and the
// daemon may not yet have left that group.
constexpr int kDaemonStart = -1;

// Waits for the program to end, sending its output to outputFile and also copying it into *output
// when asked. It returns the exit code only for a normal exit; any other outcome gives -1.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile,
        std::string* output = nullptr, int timeLimitSeconds = 60) {
  NORXZPK20::TProcessRequest request;
  request.program = program;
  request.args = args;
  request.timeLimitSeconds = timeLimitSeconds;
  request.outputFile = outputFile;
  NORXZPK20::TProcessResult result = TOSSpecific::RunProcess(request);
  if (output != nullptr) *output = result.output;
  return result.outcome == NORXZPK20::TProcessResult::Outcome::kExited ? result.exitCode : -1;
}

// Polls every 20 ms until the file holds a positive number, because a daemon may write its pid
// after the start command has returned. With timeoutMs 5000 that is up to 251 reads, about 5 s;
// after that the result is -1.
int readPid(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    std::ifstream in(path);
    int pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace

// The CA certificate is self-signed (req -x509), and its key in dir/ca.key then signs the server's
// request. Only the CA certificate, the server certificate and the server key are returned.
TlsFiles makeTestCertificates(const std::string& dir, const std::string& issuer, const std::string& host) {
  TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  std::string log = dir + "/openssl.log";
  run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key", "-out", files.caCert,
                  "-days", "2", "-subj", "/C=US/O=Equifax/OU=" + issuer},
      log);
  // subjectAltName carries host, which TLS clients match against the name they connect to.
  // CA:FALSE keeps the server certificate from acting as a CA.
  std::ofstream(dir + "/ext.cnf") << "subjectAltName=DNS:" << host << "\nbasicConstraints=CA:FALSE\n";
  run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", files.serverKey, "-out", dir + "/server.csr",
                  "-subj", "/C=US/ST=State/L=Town/O=Orx/CN=" + host},
      log);
  run("openssl", {"x509", "-req", "-in", dir + "/server.csr", "-CA", files.caCert, "-CAkey", dir + "/ca.key",
                  "-CAcreateserial", "-out", files.serverCert, "-days", "2", "-extfile", dir + "/ext.cnf"},
      log);
  return files;
}

NginxServer::NginxServer(const std::string& root, const std::string& previewUser, const std::string& previewPassword,
                         const TlsFiles* tls) {
  port_ = freeLoopbackPort();
  const std::string& d = dir_.path();
  std::string conf = "user root;\ndaemon on;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
                     "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                     "  log_format probe '$remote_addr \"$request\" $status $body_bytes_sent via=\"$http_via\"';\n"
                     "  access_log " + d + "/access.log probe;\n  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d +
                     "/proxy;\n  fastcgi_temp_path " + d + "/fastcgi;\n  uwsgi_temp_path " + d +
                     "/uwsgi;\n  scgi_temp_path " + d + "/scgi;\n  sendfile on;\n";
  // A path holding "/trickle/" is sent at 2 bytes a second, as a stalling server would.
  std::string locations = "    location ~ /trickle/ { limit_rate 2; limit_rate_after 0; sendfile off; }\n";
  if (!previewUser.empty()) {
    // The {PLAIN} scheme stores the password as given, so no hashing step is needed here.
    std::ofstream(d + "/htpasswd") << previewUser << ":{PLAIN}" << previewPassword << "\n";
    locations += "    location ~ /preview/ { auth_basic \"preview\"; auth_basic_user_file " + d + "/htpasswd; }\n";
  }
  conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " + root + ";\n" + locations +
          "  }\n";
  if (tls != nullptr) {
    tlsPort_ = freeLoopbackPort();
    // The TLS block repeats the same root and locations, so both ports serve the same paths under
    // the same rules.
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl;\n    ssl_certificate " +
            tls->serverCert + ";\n    ssl_certificate_key " + tls->serverKey + ";\n    root " + root + ";\n" + locations +
            "  }\n";
  }
  conf += "}\n";
  std::ofstream(d + "/nginx.conf") << conf;
  // -p makes the directory nginx's prefix. On a nonzero exit the constructor returns before
  // adopting any pid.
  if (run("nginx", {"-c", d + "/nginx.conf", "-p", d + "/"}, d + "/start.log", nullptr,
          kDaemonStart) != 0) {
    return;
  }
  // nginx leads a process group of its own: a stop ends its workers too.
  server_.adopt(readPid(d + "/nginx.pid", 5000));
  // Both ports, the TLS one only when configured, must accept connections within 5 s. Otherwise
  // the adopted server is stopped rather than left half-ready.
  if (server_.running() && (!waitForPort(port_, 5000) || (tlsPort_ > 0 && !waitForPort(tlsPort_, 5000)))) {
    server_.stop();
  }
}

NginxServer::~NginxServer() = default;

std::string NginxServer::accessLog() const { return ReadFile(dir_.path() + "/access.log"); }

SquidServer::SquidServer(const std::string& user, const std::string& password) {
  const std::string& d = dir_.path();
  // squid drops root for its own user, which must read and write here.
  chmod(d.c_str(), 0777);
  std::string hash;
  // openssl passwd prints the apr1 hash followed by a line end, which TrimRight removes so that
  // the passwd line is just user:hash.
  run("openssl", {"passwd", "-apr1", password}, "", &hash);
  hash = NORXZPK20::TrimRight(hash, "\r\n");
  std::ofstream(d + "/passwd") << user << ":" << hash << "\n";
  // 0644 lets squid's own user read the file after squid drops root.
  chmod((d + "/passwd").c_str(), 0644);
  openPort_ = freeLoopbackPort();
  authPort_ = freeLoopbackPort();
  // http_access rules apply in order. The auth port without valid credentials is denied first,
  // which gives the 407. Anything from loopback is then allowed, so the open port needs no
  // credentials. shutdown_lifetime 0 lets a stop end squid without waiting for clients.
  std::ofstream(d + "/squid.conf")
      << "http_port 127.0.0.1:" << openPort_ << "\n"
      << "http_port 127.0.0.1:" << authPort_ << " name=authport\n"
      << "pid_filename " << d << "/squid.pid\n"
      << "cache_log " << d << "/cache.log\n"
      << "access_log stdio:" << d << "/access.log\n"
      << "coredump_dir " << d << "\n"
      << "cache deny all\ncache_mem 8 MB\nshutdown_lifetime 0 seconds\n"
      << "dns_nameservers 127.0.0.1\n"
      << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << d << "/passwd\n"
      << "auth_param basic realm test proxy\n"
      << "acl authport myportname authport\n"
      << "acl authed proxy_auth REQUIRED\n"
      << "acl loopback src 127.0.0.1/32\n"
      << "http_access deny authport !authed\n"
      << "http_access allow loopback\n"
      << "http_access deny all\n";
  if (run("squid", {"-f", d + "/squid.conf"}, d + "/start.log", nullptr, kDaemonStart) != 0) return;
  // squid gets 15 s for its pid and each port, against 5 s for nginx.
  server_.adopt(readPid(d + "/squid.pid", 15000));
  if (server_.running() && (!waitForPort(openPort_, 15000) || !waitForPort(authPort_, 15000))) {
    server_.stop();
  }
}

SquidServer::~SquidServer() = default;

std::string SquidServer::accessLog() const { return ReadFile(dir_.path() + "/access.log"); }

// Rereads the whole log every 20 ms for up to 10 s. A test can pass from = accessLog().size(),
// taken before its request, to search only the lines written after it. A from past the end
// searches empty text.
std::string SquidServer::accessLogOnceItHolds(const std::string& text, std::size_t from) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    const std::string log = accessLog();
    const std::string part = log.size() > from ? log.substr(from) : std::string();
    if (part.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline) return part;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
