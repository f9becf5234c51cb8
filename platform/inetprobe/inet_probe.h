#pragma once
// Internet probes over libcurl: the proxy test and the intranet certificate
// probe of the acquisition. Handles get the common transfer options of
// platform/updaterepo (no proxy from the environment, proxy credentials set
// apart, limited protocols and redirects, time limits).

#include <string>
#include <vector>

#include "platform/updaterepo/repo_transfer.h"

namespace inetprobe {

struct ProxyTestResult {
  bool answered = false;  // an HTTP status arrived (from the proxy or through it)
  long status = 0;        // e.g. 407: the proxy asks for credentials
  std::string error;      // why no status arrived; never holds a password
};

// GET `url` through the proxy of `settings` (its user and password when the
// user is not empty); the HTTP status of the answer.
ProxyTestResult testProxy(const updaterepo::TransferSettings& settings, const std::string& url);

struct CertificateNames {
  bool ok = false;                   // the https connection and its chain check succeeded
  std::string error;
  std::vector<std::string> issuer;   // the values of the issuer's name entries, in order
  std::vector<std::string> subject;  // likewise for the subject
};

// HEAD `url` (https only) through the proxy of `settings` when it is in use;
// the server certificate passes the normal chain and host-name checks
// (settings.caFile, else the system's store) or the probe fails.
CertificateNames probeServerCertificate(const updaterepo::TransferSettings& settings, const std::string& url);

}  // namespace inetprobe
