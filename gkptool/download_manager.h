#pragma once
// ZLTAcquistion::DownloadManager: gkptool's acquisition engine over the
// service client. Per-platform mode orders the packages of each machine type
// and (OS, architecture) pair; fix-id mode orders the packages of a list of
// fix ids, or prints that list. Files already present with the right SHA-1
// are not fetched again; everything done is reported to an
// AcquireCallbackIfc as the events of platform/tables/acquire_event.h: the
// download pass sends kPlatformStart, kCatalogueRead, per file kFileCompare
// and kFilePresent, or kFileMissing and kFileDownloaded, kHostedElsewhere for
// each package that needs restricted access and kDownloadEnd; the collect
// pass sends the report events instead. kError carries the result (0 for a
// proxy configuration failure).

#include <iosfwd>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/tables/platform_names.h"

namespace zltl {
class UpdateOrderContext;
class UpdatePackage;
}  // namespace zltl

namespace ZLTAcquistion {

class AcquireCallbackIfc {
 public:
  virtual ~AcquireCallbackIfc() = default;
  virtual void onProgress(int event, const std::string& text, int value) = 0;
};

}  // namespace ZLTAcquistion

struct HTTPProxyInfo {
  bool enabled = false;
  std::string address;
  int port = 0;
  std::string user;
  std::string password;
};

namespace ZLTAcquistion {

using OSArchPair = std::pair<OSTypeEnum, ArchTypeEnum>;

class DownloadManager {
 public:
  // `out` receives the texts for standard output (the fix-id report and the
  // per-platform result lines).
  explicit DownloadManager(std::ostream& out);
  DownloadManager();

  void setDownloadPath(const std::string& path);
  void setRootDataDirectory(const std::string& path);
  void setMachineTypes(const std::vector<std::string>& machineTypes);
  void setOperatingSystems(const std::vector<OSArchPair>& systems);
  void setFixIds(const std::vector<std::string>& fixIds);
  void setIsLatest(bool on);
  void setIsReport(bool on);
  void setCollectOnly(bool on);
  void setIncludeData(bool on);
  void setProxy(const HTTPProxyInfo& proxy);

  // 0 success; 1 a download failed; 2 a directory could not be created;
  // 3 / 4 no packages (per platform / by fix id); 5 other error; 8 no machine
  // type or no OS pair; 9 the service could not be reached.
  int startDownload(AcquireCallbackIfc& callback);

  static std::string getPlatformName(int osCode, int archCode);
  static std::string computeFileSHA1(const std::string& path);
  static bool verifyFileHash(const std::string& path, const std::string& expected);

  enum class Mode { kPerPlatform, kFixIds };
  void configureProxy(AcquireCallbackIfc& callback);
  int orderAndDownload(const std::string& machineType, int osCode, int archCode,
                       AcquireCallbackIfc& callback, Mode mode, bool collectOnly);
  // Prefixes every id with "ptf/" and sorts the list; with `report` prints
  // the ids to download.
  void reportFixIds(std::vector<std::string>& fixIds, bool report);

 private:
  // The phases of one order: what is asked for, the platform filter and the
  // order itself, the packages that came back (`distinct` counts their ids
  // before those in error are dropped), their files, the restricted ones.
  void prepareOrder(zltl::UpdateOrderContext& context, const std::string& machineType,
                    const std::string& platform, bool perPlatform);
  void orderForPlatform(zltl::UpdateOrderContext& context, const std::string& platform,
                        int archCode);
  std::vector<zltl::UpdatePackage> orderedPackages(zltl::UpdateOrderContext& context,
                                                   bool perPlatform, size_t& distinct);
  void fetchPackages(std::vector<zltl::UpdatePackage>& packages,
                     zltl::UpdateOrderContext& context, AcquireCallbackIfc& callback,
                     bool collectOnly);
  void reportRestricted(const std::vector<zltl::UpdatePackage>& packages,
                        AcquireCallbackIfc& callback);

  std::string downloadPath_ = ".";
  std::string rootDataDirectory_ = ".";
  std::vector<std::string> machineTypes_;
  std::vector<OSArchPair> operatingSystems_;
  std::vector<std::string> fixIds_;
  bool collectOnly_ = false, latest_ = false, report_ = false;
  bool includeData_ = true, includeMetaData_ = true;
  HTTPProxyInfo proxy_;
  std::string clientVersion_ = "5.20";
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace ZLTAcquistion
