#pragma once
// The acquisition library of qlpki_cli: downloads update packs and updates
// from the update repository (platform/updaterepo) and reports what it does
// through numbered events to an AcquireCallbackIfc, on the calling thread.
//
// Settings come from the property files in the root directory (the run's log
// directory, prepared by platform/property_files): the repository location
// "_ORX.SP_LOCATION_URL" and the time limits of zltConnect.properties. The
// repository must be signed by a key of the trust file (setTrustFile): an
// unsigned or wrongly signed one is result 5, with nothing downloaded.
//
// Events (platform/tables/acquire_event.h, with their texts), per machine
// type and platform: kPlatformStart, kNotice for each notice of its
// catalogues, kCatalogueRead; per file kFileCompare, then kFilePresent, or
// kFileMissing, kTransferStart, kTransferProgress (at most 4 a second),
// kTransferEnd and kFileDownloaded; kHostedElsewhere for each package hosted
// elsewhere; kDownloadEnd. A report run sends kReportPlatformStart,
// kReportCatalogueRead, kReportFilePresent or kReportFileMissing per file and
// kReportEnd instead. kError carries the result code as its value.
// Every machine type and platform also delivers one ContentNode through
// sendMessage before its file events; sizes in the records are KB.

#include <string>
#include <utility>
#include <vector>

#include "platform/tables/platform_names.h"

namespace ZLTAcquistion {

// Proxy settings, in this order: in use, host, port, user, plain password.
struct HTTPProxyInfo {
  bool use = false;
  std::string address;
  int port = 80;
  std::string user;
  std::string password;
};

// One package of a ContentNode. Sizes in KB (rounded up).
struct _PACKAGEDATA {
  std::string component;
  std::string updateId;
  long size = 0;
  long acquiredSize = 0;
  std::string status;
};

// One machine type and platform with its packages, in the order of their events.
class ContentNode {
 public:
  ContentNode() = default;
  ContentNode(std::string mt, std::string os, std::vector<_PACKAGEDATA> packages)
      : total(static_cast<int>(packages.size())), mt_(std::move(mt)), os_(std::move(os)),
        packages_(std::move(packages)) {}

  // Index of the package the last status belongs to; -1 before the first.
  int current = -1;
  int total = 0;

  std::string getMT() const { return mt_; }
  std::string getOS() const { return os_; }
  std::vector<_PACKAGEDATA> getPkgs() const { return packages_; }
  // These change the current package; nothing happens while there is none.
  void setStatus(const std::string& status);
  void setAcquiredSize(long kb);
  // The current package's whole size is acquired.
  void setAcquiredSize();

 private:
  _PACKAGEDATA* currentPackage();

  std::string mt_;
  std::string os_;
  std::vector<_PACKAGEDATA> packages_;
};

class AcquireCallbackIfc {
 public:
  // A content record is delivered; `last` is true on its last delivery.
  virtual void sendMessage(ContentNode node, bool last) {
    (void)node;
    (void)last;
  }
  virtual void onProgress(int event, std::string text, int status) = 0;
  virtual ~AcquireCallbackIfc() = default;
};

// Results of startDownload.
enum AcquireResult {
  kAcquireOk = 0,
  kAcquireWriteFailed = 1,
  kAcquireDirectoryFailed = 2,
  kAcquireNoApplicableUpdate = 3,
  kAcquireContentNotFound = 4,
  kAcquireDownloadFailed = 5,
  kAcquireInvalidMachineType = 6,
  kAcquireInvalidOS = 7,
  kAcquireInvalidCommandLine = 8,
  kAcquireUnreachable = 9,
};

// The platform name of an OS and architecture, as events 3, 4, 6 and 7 carry it.
std::string getPlatformName(int osId, int arch);

class DownloadManager {
 public:
  DownloadManager() = default;
  void setRootDir(const std::string& dir) { rootDir_ = dir; }
  void setDownloadPath(const std::string& path) { downloadPath_ = path; }
  void setMachineTypes(const std::vector<std::string>& types) { machineTypes_ = types; }
  void setOperatingSystems(std::vector<std::pair<OSTypeEnum, ArchTypeEnum>> systems) {
    operatingSystems_ = std::move(systems);
  }
  void setIsLatest(bool latest) { latest_ = latest; }
  void setFixIds(const std::vector<std::string>& ids) { fixIds_ = ids; }
  void setIsReport(bool report) { report_ = report; }
  // False: only the ".xml" descriptors of each package.
  void setIncludeData(bool include) { includeData_ = include; }
  void setProxy(const HTTPProxyInfo& proxy) { proxy_ = proxy; }
  // With both set, the repository's preview area is read too (HTTP basic
  // authentication with these credentials).
  void setPreviewUser(const std::string& user) { previewUser_ = user; }
  void setPreviewPassword(const std::string& password) { previewPassword_ = password; }
  // The PEM file of the public keys whose repository signatures are
  // accepted; empty (the default): repository_keys.pem of the program
  // directory.
  void setTrustFile(const std::string& path) { trustFile_ = path; }

  const std::string& getRootDir() const { return rootDir_; }
  const std::string& getDownloadPath() const { return downloadPath_; }
  const std::vector<std::string>& getMachineTypes() const { return machineTypes_; }
  const std::vector<std::pair<OSTypeEnum, ArchTypeEnum>>& getOperatingSystems() const { return operatingSystems_; }
  bool isLatest() const { return latest_; }
  const std::vector<std::string>& getFixIds() const { return fixIds_; }
  bool isReport() const { return report_; }
  bool isIncludeData() const { return includeData_; }
  const HTTPProxyInfo& getProxy() const { return proxy_; }
  const std::string& getPreviewUser() const { return previewUser_; }
  const std::string& getPreviewPassword() const { return previewPassword_; }

  // Runs the whole acquisition; 0 or one of AcquireResult.
  //  - update ids given: those packages (with latest, each replaced by the
  //    newest package that supersedes it), from every catalogue;
  //  - else per machine type and OS: the newest update packs, or with latest
  //    the newest updates, that fit the platform ("all": every catalogue;
  //    "NONE": the machine-independent one). 0 when one of them succeeded.
  int startDownload(AcquireCallbackIfc& callback);

 private:
  std::string rootDir_ = ".";
  std::string downloadPath_ = ".";
  std::vector<std::string> machineTypes_;
  std::vector<std::pair<OSTypeEnum, ArchTypeEnum>> operatingSystems_;
  std::vector<std::string> fixIds_;
  bool latest_ = false;
  bool report_ = false;
  bool includeData_ = true;
  HTTPProxyInfo proxy_;
  std::string previewUser_;
  std::string previewPassword_;
  std::string trustFile_;
};

}  // namespace ZLTAcquistion
