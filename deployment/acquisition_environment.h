#pragma once
// What the acquire step reaches outside the program: the acquisition
// library's download run, the proxy test and the intranet probe. The real
// environment calls them; tests put a recording one in its place.

#include <string>

#include "platform/inetprobe/inet_probe.h"
#include "platform/zpkfetch/zpkfetch.h"

class AcquisitionEnvironment {
 public:
  virtual ~AcquisitionEnvironment() = default;
  // One download run of `manager` (startDownload).
  virtual int startDownload(ZLTAcquistion::DownloadManager& manager, ZLTAcquistion::AcquireCallbackIfc& callback) {
    return manager.startDownload(callback);
  }
  virtual inetprobe::ProxyTestResult testProxy(const updaterepo::TransferSettings& settings, const std::string& url) {
    return inetprobe::testProxy(settings, url);
  }
  virtual inetprobe::CertificateNames probeServerCertificate(const updaterepo::TransferSettings& settings,
                                                             const std::string& url) {
    return inetprobe::probeServerCertificate(settings, url);
  }
};
