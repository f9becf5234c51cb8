#include "platform/zlt_client/zlt_service_session.h"

#include <algorithm>
#include <utility>

#include "platform/zlt_client/zlt_config.h"
#include "platform/zlt_client/zlt_exception.h"
#include "platform/zlt_client/zlt_platform_extension.h"
#include "platform/zpkos/os_specific.h"

namespace zltl {
namespace {

using updaterepo::RepositoryError;

std::mutex sessionsMutex;
std::string trustFileSetting;
std::map<std::string, std::shared_ptr<ServiceSession>>& sessions() {
  static std::map<std::string, std::shared_ptr<ServiceSession>> all;
  return all;
}

long numberOr(const std::optional<std::string>& text, long fallback) {
  if (!text || text->empty()) return fallback;
  try {
    return std::stol(*text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// A repository that could not be fetched is `accessFailure`; an untrusted
// or malformed one is a bad response.
void throwIfFailed(const updaterepo::RepoReadResult& read, ZLTMessage::Id accessFailure) {
  if (read.ok()) return;
  throw ZLTException(read.status == updaterepo::RepoReadStatus::kAccessFailed ? accessFailure
                                                                               : ZLTMessage::CmnBadResponse,
                     read.message);
}

}  // namespace

ServiceSession::ServiceSession(const std::string& location, updaterepo::TransferSettings settings,
                               const std::string& baseDir, updaterepo::TrustedKeys trust)
    : repository_(location, std::move(settings), baseDir, std::move(trust)) {}

void ServiceSession::openLocked() {
  if (opened_) return;
  throwIfFailed(repository_.open(), ZLTMessage::CmnConnectError);
  opened_ = true;
}

const updaterepo::Marker& ServiceSession::marker() {
  std::lock_guard<std::mutex> lock(mutex_);
  openLocked();
  return repository_.marker();
}

std::shared_ptr<const updaterepo::Catalogue> ServiceSession::catalogue(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  openLocked();
  auto it = catalogues_.find(name);
  if (it != catalogues_.end()) return it->second;
  auto catalogue = std::make_shared<updaterepo::Catalogue>();
  throwIfFailed(repository_.catalogue(name, *catalogue), ZLTMessage::CmnServiceCallError);
  catalogues_[name] = catalogue;
  return catalogue;
}

const updaterepo::SupersedeList& ServiceSession::supersedes() {
  std::lock_guard<std::mutex> lock(mutex_);
  openLocked();
  if (!supersedes_) {
    updaterepo::SupersedeList list;
    throwIfFailed(repository_.supersedes(list), ZLTMessage::CmnServiceCallError);
    supersedes_ = std::move(list);
  }
  return *supersedes_;
}

updaterepo::TransferResult ServiceSession::fetchFile(const updaterepo::RepoPackage& package,
                                                     const updaterepo::RepoFile& file,
                                                     const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  return repository_.fetchFile(package, file, dir);
}

std::string ServiceSession::fileUrl(const updaterepo::RepoPackage& package,
                                    const updaterepo::RepoFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  return repository_.fileUrl(package, file);
}

std::shared_ptr<ServiceSession> sessionForConfiguration() {
  Config config;
  config.load(Config::CONNECT, true);
  std::optional<std::string> location = config.getProperty(Config::SERVICE_LOCATION);
  if (!location || location->empty())
    throw ZLTException(ZLTMessage::CmnConnectError,
                       "no " + Config::SERVICE_LOCATION + " in " + config.getPath());

  updaterepo::TransferSettings settings;
  if (config.getProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED) == Config::YES) {
    settings.proxy.use = true;
    settings.proxy.host =
        config.getProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_LOCATION_ + "1").value_or("");
    settings.proxy.port = static_cast<int>(
        numberOr(config.getProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PORT_ + "1"), 0));
    settings.proxy.user =
        config.getProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_USERID_ + "1").value_or("");
    std::string handle =
        config.getProperty(Config::CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_ + "1").value_or("");
    if (!handle.empty())
      settings.proxy.password =
          PlatformExtensionIfc::getPlatformExtension().getSecret(handle).value_or("");
  }
  settings.connectTimeoutSeconds = numberOr(config.getProperty(Config::CONNECT_TIMEOUT), 30);
  settings.lowSpeedSeconds = numberOr(config.getProperty(Config::LOW_SPEED_TIME), 60);
  settings.textTimeLimitSeconds =
      numberOr(config.getProperty(Config::TEXT_TIME_LIMIT), settings.textTimeLimitSeconds);
  settings.fileTimeBaseSeconds = numberOr(config.getProperty(Config::FILE_TIME_BASE), settings.fileTimeBaseSeconds);
  settings.fileMinBytesPerSecond = static_cast<std::uint64_t>(std::max(
      1L, numberOr(config.getProperty(Config::FILE_MIN_RATE), static_cast<long>(settings.fileMinBytesPerSecond))));
  settings.userAgent = "gkptool";

  // One session per location and connection settings; the key stays in memory.
  std::string key = *location + '\n' + std::to_string(settings.proxy.use) + '\n' +
                    settings.proxy.host + '\n' + std::to_string(settings.proxy.port) + '\n' +
                    settings.proxy.user + '\n' + settings.proxy.password;
  std::lock_guard<std::mutex> lock(sessionsMutex);
  std::shared_ptr<ServiceSession>& session = sessions()[key];
  if (!session) {
    const std::string programDir = NORXZPK20::TOSSpecific::GetProgramDir();
    updaterepo::TrustedKeys trust;
    try {
      trust = updaterepo::TrustedKeys::load(
          trustFileSetting.empty() ? programDir + "/" + updaterepo::kTrustFileName : trustFileSetting);
    } catch (const RepositoryError& e) {
      sessions().erase(key);
      throw ZLTException(ZLTMessage::CmnBadResponse, e.what());
    }
    session = std::make_shared<ServiceSession>(*location, settings, programDir, std::move(trust));
  }
  return session;
}

void setTrustFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(sessionsMutex);
  trustFileSetting = path;
  sessions().clear();
}

void resetServiceSessions() {
  std::lock_guard<std::mutex> lock(sessionsMutex);
  sessions().clear();
}

}  // namespace zltl
