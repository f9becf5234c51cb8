/*
 * Runs an acquisition against the update service. startDownload holds the object's mutex for the
 * whole run: it sets the configuration's data directory, clears stale temporaries, writes the
 * proxy settings, then either places one order for the given fix ids or one order per machine type
 * and platform pair. Each order fills an UpdateOrderContext with ids, data and supersede options
 * and a subject identity, narrows it to a platform family, filters the packages it returns, and
 * then checks each file's SHA-1 against the local copy, downloading only outside a collect pass.
 * Progress and failures reach the caller only as callback events and small return codes.
 */
#include "gkptool/download_manager.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "platform/tables/acquire_event.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_platforms.h"
#include "platform/updaterepo/repo_transfer.h"
#include "platform/zlt_client/zlt_config.h"
#include "platform/zlt_client/zlt_exception.h"
#include "platform/zlt_client/zlt_platform_extension.h"
#include "platform/zlt_client/zlt_update_order.h"
#include "platform/zpkos/os_specific.h"

namespace ZLTAcquistion {

using namespace zltl;

namespace {

// Per-platform orders ask for this id, or for "all" when the latest packages are wanted.
const char kDefaultUpdateId[] = "sup/latest";
// reportFixIds puts this in front of every fix id that lacks it.
const char kFixIdPrefix[] = "ptf/";
const char kSubjectPrefix[] = "orx/lumar";
const char kConnectivityError[] = "Error preparing connectivity path";
const char kServiceCallError[] = "Error preparing web service call";
const char kDelivery[] = "individual";
// The configuration holds this handle name, not the password.
const char kPasswordHandle[] = "PWD_HANDLE";

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    // Two lowercase digits per byte, high half first: 0xAB gives "ab".
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

protocolUpdateOrderFilter__Filter orFilter(const std::vector<std::string>& names) {
  protocolUpdateOrderFilter__Filter filter;
  // Each name becomes one comparison in the filter's anyOf group; an empty list gives a filter
  // with no comparisons.
  for (const std::string& name : names) filter.anyOf.comparisons.emplace_back(name);
  return filter;
}

// A set of architecture codes, one bit each.
constexpr unsigned archs(std::initializer_list<int> codes) {
  unsigned set = 0;
  // Codes must stay below 32, the width of the set; familyNames checks the same range before it
  // shifts.
  for (int code : codes) set |= 1u << code;
  return set;
}
// Code 0 is in both default sets, so architecture 0 gets both names: the RHEL 5 row gives "RHEL 5"
// and "RHEL 5 x64".
constexpr unsigned kArchs32 = archs({0, 1, 6});
constexpr unsigned kArchs64 = archs({0, 2, 3, 7});

// The platform family an order is limited to: the first row whose mark the
// platform name contains gives the 32-bit name for the architectures of
// `archs32` and the x64 name for those of `archs64`.
struct PlatformFamily {
  const char* mark;
  const char* name32;
  const char* name64;
  unsigned archs32 = kArchs32;
  unsigned archs64 = kArchs64;
};
// Rows are tried in order and the first contained mark wins; VMware platforms take the RHEL 3
// names, and the PE row gives no name for architecture 0.
const PlatformFamily kPlatformFamilies[] = {
    {"PE", "Windows PE", "Windows PE x64", archs({1}), archs({2})},
    {"RHEL 5", "RHEL 5", "RHEL 5 x64"},
    {"RHEL 4", "RHEL 4", "RHEL 4 x64"},
    {"RHEL 3", "RHEL 3", "RHEL 3 x64"},
    {"VMware", "RHEL 3", "RHEL 3 x64"},
    {"SLES 10", "SLES 10", "SLES 10 x64"},
    {"SLES 9", "SLES 9", "SLES 9 x64"},
    {"SLES 11", "SLES 11", "SLES 11 x64"},
};
// Windows platforms are ordered for this family first.
const PlatformFamily kWindowsFamily{"Windows", "Windows 2003", "Windows 2003 x64"};

// The platform names of `family` for an architecture.
std::vector<std::string> familyNames(const PlatformFamily& family, int arch) {
  std::vector<std::string> names;
  // An architecture outside 0 to 31 gets no names instead of an out-of-range shift.
  const bool known = arch >= 0 && arch < 32;
  if (known && (family.archs32 >> arch & 1u) != 0) names.push_back(family.name32);
  if (known && (family.archs64 >> arch & 1u) != 0) names.push_back(family.name64);
  return names;
}

const PlatformFamily* familyOf(const std::string& platform) {
  for (const PlatformFamily& family : kPlatformFamilies) {
    if (contains(platform, family.mark)) return &family;
  }
  return nullptr;
}

// The service's answer to a failed order: 2 a directory could not be
// created, 9 the service could not be reached, 1 a download failed, else 5.
int failureCode(const ZLTException& e) {
  // Read once, on the first failure.
  static const std::string createDirText = ZLTMessage::getString("createDirFailed");
  const std::string text = e.getText();
  int code = 5;
  // Later checks override earlier ones: a download-file message id gives 1 even when the text
  // names a connectivity error.
  if (contains(text, createDirText)) code = 2;
  if (contains(text, kConnectivityError) || contains(text, kServiceCallError)) code = 9;
  if (e.getMessage().getIdAsInt() == ZLTMessage::CmnDownloadFileError) code = 1;
  return code;
}

}  // namespace

DownloadManager::DownloadManager(std::ostream& out) : out_(out) {}
// Progress lines go to standard output by default.
DownloadManager::DownloadManager() : DownloadManager(std::cout) {}

void DownloadManager::setDownloadPath(const std::string& path) {
  // Each setter takes the mutex that startDownload holds for its whole run, so a setter called
  // from another thread waits until the run ends.
  std::lock_guard<std::mutex> lock(mutex_);
  downloadPath_ = path;
}
void DownloadManager::setRootDataDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  rootDataDirectory_ = path;
}
void DownloadManager::setMachineTypes(const std::vector<std::string>& machineTypes) {
  std::lock_guard<std::mutex> lock(mutex_);
  machineTypes_ = machineTypes;
}
void DownloadManager::setOperatingSystems(const std::vector<OSArchPair>& systems) {
  std::lock_guard<std::mutex> lock(mutex_);
  operatingSystems_ = systems;
}
void DownloadManager::setFixIds(const std::vector<std::string>& fixIds) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixIds_ = fixIds;
}
void DownloadManager::setIsLatest(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_ = on;
}
void DownloadManager::setIsReport(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  report_ = on;
}
void DownloadManager::setCollectOnly(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  collectOnly_ = on;
}
void DownloadManager::setIncludeData(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  includeData_ = on;
}
void DownloadManager::setProxy(const HTTPProxyInfo& proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_.enabled = proxy.enabled;
  proxy_.address = proxy.address;
  proxy_.port = proxy.port;
  proxy_.user = proxy.user;
  proxy_.password = proxy.password;
}

int DownloadManager::startDownload(AcquireCallbackIfc& callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set before configureProxy loads and stores a Config.
  Config::setRootDataDirectory(rootDataDirectory_);
  updaterepo::removeStaleTemporaries(downloadPath_);  // left by a killed run
  // A proxy configuration failure is only reported, as an error event with value 0, and the run
  // goes on.
  configureProxy(callback);
  // Given fix ids take one order for all of them; machine types and the OS list are not used then.
  if (!fixIds_.empty())
    return orderAndDownload("", 0, 0, callback, Mode::kFixIds, collectOnly_);
  // Without fix ids, only a collect pass orders per platform; a download pass returns 4 at once.
  if (!collectOnly_) return 4;
  // 8 when there is nothing to iterate; any pair overwrites it.
  int r = machineTypes_.empty() || operatingSystems_.empty() ? 8 : 0;
  bool anySucceeded = false;
  for (const std::string& machineType : machineTypes_) {
    for (const auto& [os, arch] : operatingSystems_) {
      r = orderAndDownload(machineType, os, arch, callback, Mode::kPerPlatform, collectOnly_);
      if (r != 0)
        out_ << "IN startDownload, download success or not :ret = " << r
             << ", MT = " << machineType << "\n";
      else
        anySucceeded = true;
    }
  }
  out_.flush();
  // One successful pair gives 0; otherwise the last pair's code, so pairs returning 3 then 9 give
  // 9.
  return anySucceeded ? 0 : r;
}

void DownloadManager::configureProxy(AcquireCallbackIfc& callback) {
  try {
    Config config;
    config.load(Config::CONNECT, true);
    if (proxy_.enabled) {
      config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED, Config::YES);
      // The "1" suffix fills the first proxy slot of the configuration.
      config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_LOCATION_ + "1", proxy_.address);
      config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PORT_ + "1",
                         std::to_string(proxy_.port));
      config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_USERID_ + "1", proxy_.user);
      if (!proxy_.password.empty()) {
        // The configuration names the handle; the password stays in memory.
        PlatformExtensionIfc::getPlatformExtension().storeSecret(proxy_.password, kPasswordHandle);
        config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_ + "1",
                           kPasswordHandle);
      } else {
        config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_ + "1", "");
      }
      // With a proxy, direct LAN connection is switched off; without one it is allowed.
      config.setProperty(Config::DIRECT_LAN_CONNECT_ALLOWED, Config::NO);
    } else {
      config.setProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED, Config::NO);
      config.setProperty(Config::DIRECT_LAN_CONNECT_ALLOWED, Config::YES);
    }
    config.store(true);
  } catch (const ZLTException& e) {
    callback.onProgress(AcquireEvent::kError, e.getText(), 0);
  } catch (...) {
    callback.onProgress(AcquireEvent::kError, "Get an unknown exception!", 0);
  }
}

int DownloadManager::orderAndDownload(const std::string& machineType, int osCode, int archCode,
                                      AcquireCallbackIfc& callback, Mode mode, bool collectOnly) {
  const bool perPlatform = mode == Mode::kPerPlatform;
  std::string platform;
  if (perPlatform) {
    platform = getPlatformName(osCode, archCode);
    // The event text is "machineType:platform".
    callback.onProgress(collectOnly ? AcquireEvent::kReportPlatformStart : AcquireEvent::kPlatformStart,
                        machineType + ":" + platform, 0);
  }
  try {
    UpdateOrderContext context;
    if (!perPlatform) {
      // Prefixes and sorts the member list of fix ids in place; with report set they are only
      // printed, and no order or end event follows.
      reportFixIds(fixIds_, report_);
      if (report_) return 0;
    }
    // In fix-id mode the platform is empty, so it matches neither the Windows mark nor any family
    // row in orderForPlatform.
    prepareOrder(context, machineType, platform, perPlatform);
    orderForPlatform(context, platform, archCode);

    // Counted before packages in the error state are removed, so `distinct` can exceed what is
    // fetched.
    size_t distinct = 0;
    std::vector<UpdatePackage> packages = orderedPackages(context, perPlatform, distinct);
    if (perPlatform)
      callback.onProgress(collectOnly ? AcquireEvent::kReportCatalogueRead : AcquireEvent::kCatalogueRead,
                          machineType + ":" + platform + ":" + std::to_string(distinct), 0);
    if (packages.empty()) {
      context.close();
      // The context is closed first; 3 means an empty platform, 4 an empty fix-id order.
      return perPlatform ? 3 : 4;
    }
    fetchPackages(packages, context, callback, collectOnly);
    reportRestricted(packages, callback);
    context.close();
    // The end event is sent only after every package was checked or fetched and the restricted
    // ones reported.
    callback.onProgress(collectOnly ? AcquireEvent::kReportEnd : AcquireEvent::kDownloadEnd, "", 0);
    return 0;
  } catch (const ZLTException& e) {
    const int code = failureCode(e);
    // The event carries the same code as the return, so the callback keeps it as the run's error
    // status.
    callback.onProgress(AcquireEvent::kError, e.getText(), code);
    return code;
  } catch (...) {
    callback.onProgress(AcquireEvent::kError, "Get an unknown exception!", 5);
    return 5;
  }
}

void DownloadManager::prepareOrder(UpdateOrderContext& context, const std::string& machineType,
                                   const std::string& platform, bool perPlatform) {
  std::vector<std::string> ids;
  if (perPlatform) {
    ids.push_back(latest_ ? "all" : kDefaultUpdateId);
  } else {
    ids = fixIds_;
  }
  context.setUpdateIds(ids);
  context.setIncludeData(includeData_);
  context.setIncludeMetaData(includeMetaData_);
  context.setIncludeRequisites(false);
  // Supersedes are always included for per-platform orders and for latest runs; a plain fix-id
  // order leaves them out.
  if (latest_ || perPlatform) {
    context.setIncludeSupersedes(true);
    context.setSelectSupersedes(2);
  } else {
    context.setIncludeSupersedes(false);
  }
  protocolUpdateOrder__DeliveryPreference delivery;
  delivery.text = kDelivery;
  delivery.value = 0;
  delivery.dataPort.ports = {0};
  context.setDeliveryPreference({delivery});

  std::string subjectPath = kSubjectPrefix;
  // A machine type of "all" leaves the subject at the bare prefix.
  if (perPlatform && machineType != "all") subjectPath += "/" + machineType;
  protocol__Identity identity;
  identity.subjectPath = subjectPath;
  identity.clientVersion = clientVersion_;
  // Only platforms outside the RHEL, VMware, SLES and Windows names and other than "ALL" carry a
  // platform in the identity; "RHEL 5 x64" does not.
  if (perPlatform && !contains(platform, "RHEL") && !contains(platform, "VMware") &&
      !contains(platform, "SLES") && !contains(platform, "Windows") && platform != "ALL")
    identity.platform = platform;
  context.setSubject(identity);
}

void DownloadManager::orderForPlatform(UpdateOrderContext& context, const std::string& platform,
                                       int archCode) {
  // Windows platforms are ordered twice: first under the Windows 2003 names, then under their
  // family's names when a row matches, as "Windows PE" does through "PE".
  if (contains(platform, kWindowsFamily.mark)) {
    context.setInclusionFilters({orFilter(familyNames(kWindowsFamily, archCode))});
    context.orderUpdates();
  }
  if (const PlatformFamily* family = familyOf(platform)) {
    context.setInclusionFilters({orFilter(familyNames(*family, archCode))});
  }
  // A platform matching no row is ordered without an inclusion filter being set here.
  context.orderUpdates();
}

std::vector<UpdatePackage> DownloadManager::orderedPackages(UpdateOrderContext& context,
                                                            bool perPlatform, size_t& distinct) {
  std::vector<UpdatePackage> packages = context.getUpdatePackages();
  // In fix-id mode or a latest run every .xml file stays; a plain per-platform run keeps only .xml
  // files whose names hold a descriptor mark.
  if (!includeData_) {
    // Metadata only: the descriptors, not the payloads.
    auto drop = [&](const UpdatePackage& p) {
      std::string file = p.getDownloadFilename();
      if (!perPlatform || latest_) return !endsWith(file, ".xml");
      bool descriptor = contains(file, "orx_utl_qlpk_") || contains(file, "orx_utl_gkp");
      return !(descriptor && endsWith(file, ".xml"));
    };
    packages.erase(std::remove_if(packages.begin(), packages.end(), drop), packages.end());
  }
  // Distinct update ids, because one package can arrive as several files.
  std::set<std::string> ids;
  for (const UpdatePackage& p : packages) ids.insert(p.getUpdateId());
  distinct = ids.size();
  packages.erase(std::remove_if(packages.begin(), packages.end(),
                                [](const UpdatePackage& p) {
                                  return p.getState().getValue() ==
                                         UpdatePackageState::ERROR_STATE.getValue();
                                }),
                 packages.end());
  return packages;
}

void DownloadManager::fetchPackages(std::vector<UpdatePackage>& packages,
                                    UpdateOrderContext& context, AcquireCallbackIfc& callback,
                                    bool collectOnly) {
  for (UpdatePackage& p : packages) {
    // Packages that are not download-enabled or not ORDERED are skipped without any event.
    if (!p.isDownloadEnabled() || !(p.getState() == UpdatePackageState::ORDERED)) continue;
    const std::string id = p.getUpdateId(), file = p.getDownloadFilename();
    const std::string text = id + ":" + file;
    p.setDownloadPathname(downloadPath_);
    if (!collectOnly) callback.onProgress(AcquireEvent::kFileCompare, text, 0);
    std::optional<std::vector<std::uint8_t>> hash = p.getFileHash();
    // A missing hash leaves `expected` empty, so the file is always reported missing and, outside
    // a collect pass, downloaded again.
    const std::string expected = hash ? hexOf(*hash) : std::string();
    const std::string localPath = downloadPath_ + "/" + file;
    // A package without a hash can never be confirmed as present.
    if (!expected.empty() && verifyFileHash(localPath, expected)) {
      // A present file is never downloaded again, in either pass.
      callback.onProgress(collectOnly ? AcquireEvent::kReportFilePresent : AcquireEvent::kFilePresent, text, 0);
    } else if (collectOnly) {
      callback.onProgress(AcquireEvent::kReportFileMissing, text, 0);
    } else {
      callback.onProgress(AcquireEvent::kFileMissing, text, 0);
      try {
        // A failed download deletes the local file and rethrows, so orderAndDownload maps the
        // error with failureCode and the remaining packages are not fetched.
        p.download(context);
      } catch (const ZLTException&) {
        // What stands under the name is not the catalogue's file.
        NORXZPK20::TOSSpecific::DeleteFile(localPath);
        throw;
      }
      callback.onProgress(AcquireEvent::kFileDownloaded, text, 0);
    }
  }
}

void DownloadManager::reportRestricted(const std::vector<UpdatePackage>& packages,
                                       AcquireCallbackIfc& callback) {
  for (const UpdatePackage& p : packages) {
    if (!p.isRestricted()) continue;
    std::string url = p.getDownloadURL();
    size_t http = url.rfind("http://");
    callback.onProgress(AcquireEvent::kHostedElsewhere,
                        p.getUpdateId() + ";" + (http == std::string::npos ? url : url.substr(http)), 0);
  }
}

void DownloadManager::reportFixIds(std::vector<std::string>& fixIds, bool report) {
  for (std::string& id : fixIds)
    if (id.rfind(kFixIdPrefix, 0) != 0) id = kFixIdPrefix + id;
  std::sort(fixIds.begin(), fixIds.end());
  if (!report) return;
  // Each package once, whatever number of files it arrived with (the list is sorted).
  std::vector<std::string> packages;
  for (const std::string& id : fixIds) {
    // sizeof counts the terminator, so 4 characters are cut, exactly "ptf/", which every id now
    // has.
    std::string bare = id.substr(sizeof kFixIdPrefix - 1);
    // Comparing only with the last kept entry removes duplicates because the list was sorted
    // above.
    if (packages.empty() || packages.back() != bare) packages.push_back(bare);
  }
  // An empty list prints this line and then a count of 0.
  if (fixIds.empty()) out_ << "There is no GKP to be download.\n";
  out_ << "There are " << packages.size() << " GKP(s) need to be download: \n";
  // Numbering starts at 1.
  for (size_t i = 0; i < packages.size(); ++i)
    out_ << "fixIds[" << i + 1 << "] = " << packages[i] << "\n";
  out_.flush();
}

std::string DownloadManager::getPlatformName(int osCode, int archCode) {
  return updaterepo::platformName(osCode, archCode);
}

std::string DownloadManager::computeFileSHA1(const std::string& path) {
  return updaterepo::fileSha1(path);
}

bool DownloadManager::verifyFileHash(const std::string& path, const std::string& expected) {
  // An exact string comparison, so the case of the hex digits must match what fileSha1 returns.
  return computeFileSHA1(path) == expected;
}

}  // namespace ZLTAcquistion
