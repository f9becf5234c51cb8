#include "platform/zlt_client/zlt_update_order.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/updaterepo/repo_catalogue.h"
#include "platform/updaterepo/repo_platforms.h"
#include "platform/zlt_client/zlt_exception.h"
#include "platform/zlt_client/zlt_service_session.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace zltl {
namespace {

using updaterepo::RepoPackage;

const char kSubjectRoot[] = "orx/lumar";

std::function<void(const UpdateOrderContext&)>& orderObserver() {
  static std::function<void(const UpdateOrderContext&)> observer;
  return observer;
}
const char kFixPrefix[] = "ptf/";

std::vector<std::uint8_t> hexBytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// The catalogues a subject path orders from.
std::vector<std::string> cataloguesOfSubject(ServiceSession& session, const std::string& subject) {
  const updaterepo::Marker& marker = session.marker();
  const std::string root = kSubjectRoot;
  if (subject == root) return marker.catalogues;
  if (subject.rfind(root + "/", 0) != 0)
    throw ZLTException(ZLTMessage::CmnServiceCallError, "unknown subject \"" + subject + "\"");
  std::string machineType = subject.substr(root.size() + 1);
  std::vector<std::string> names;
  for (const std::string& name : {machineType, std::string(updaterepo::kCommonCatalogue)})
    if (std::find(marker.catalogues.begin(), marker.catalogues.end(), name) != marker.catalogues.end() &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  return names;
}

bool fitsName(const RepoPackage& package, const std::string& name) {
  std::optional<std::pair<int, int>> platform = updaterepo::platformOfName(name);
  return platform && package.fitsPlatform(platform->first, platform->second);
}

}  // namespace

const UpdatePackageState UpdatePackageState::ORDERED(1);
const UpdatePackageState UpdatePackageState::DOWNLOADED(2);
const UpdatePackageState UpdatePackageState::ERROR_STATE(3);


UpdatePackage::UpdatePackage(std::shared_ptr<const RepoPackage> package, int fileIndex,
                             std::shared_ptr<ServiceSession> session)
    : package_(std::move(package)),
      fileIndex_(fileIndex),
      session_(std::move(session)),
      state_(&UpdatePackageState::ORDERED) {}

const std::string& UpdatePackage::getUpdateId() const { return package_->id; }

std::string UpdatePackage::getDownloadFilename() const {
  return fileIndex_ < 0 ? std::string() : package_->files[static_cast<size_t>(fileIndex_)].name;
}

bool UpdatePackage::isDownloadEnabled() const { return fileIndex_ >= 0; }

bool UpdatePackage::isRestricted() const { return !package_->hostedElsewhere.empty(); }

std::optional<std::vector<std::uint8_t>> UpdatePackage::getFileHash() const {
  if (fileIndex_ < 0) return std::nullopt;
  const std::string& sha1 = package_->files[static_cast<size_t>(fileIndex_)].sha1;
  if (sha1.empty()) return std::nullopt;
  return hexBytes(sha1);
}

std::uint64_t UpdatePackage::getFileSize() const {
  return fileIndex_ < 0 ? 0 : package_->files[static_cast<size_t>(fileIndex_)].size;
}

std::string UpdatePackage::getDownloadURL() const {
  if (fileIndex_ < 0) return package_->hostedElsewhere;
  return session_->fileUrl(*package_, package_->files[static_cast<size_t>(fileIndex_)]);
}

void UpdatePackage::download(UpdateOrderContext& /*context*/) {
  if (fileIndex_ < 0)
    throw ZLTException(ZLTMessage::CmnDownloadFileError, package_->id + " has no file to download");
  const std::string dir = pathname_.empty() ? "." : pathname_;
  try {
    NORXZPK20::TOSSpecific::CreateDirectories(dir);
  } catch (const NORXZPK20::TZPKException& e) {
    state_ = &UpdatePackageState::ERROR_STATE;
    throw ZLTException(ZLTMessage::CmnCreateDirFailed, e.what());
  }
  const updaterepo::RepoFile& file = package_->files[static_cast<size_t>(fileIndex_)];
  updaterepo::TransferResult result = session_->fetchFile(*package_, file, dir);
  if (!result.ok()) {
    state_ = &UpdatePackageState::ERROR_STATE;
    throw ZLTException(ZLTMessage::CmnDownloadFileError, file.name + ": " + result.message);
  }
  state_ = &UpdatePackageState::DOWNLOADED;
}

UpdateOrderContext::UpdateOrderContext() = default;
UpdateOrderContext::~UpdateOrderContext() = default;

void setOrderObserver(std::function<void(const UpdateOrderContext&)> observer) {
  orderObserver() = std::move(observer);
}

void UpdateOrderContext::orderUpdates() {
  packages_.clear();
  if (orderObserver()) orderObserver()(*this);
  std::shared_ptr<ServiceSession> session = sessionForConfiguration();

  // Every package of the subject, once each (a package may stand in the
  // catalogues of several machine types).
  std::vector<std::shared_ptr<const updaterepo::Catalogue>> catalogues;
  for (const std::string& name : cataloguesOfSubject(*session, subject_.subjectPath))
    catalogues.push_back(session->catalogue(name));
  // Each package shares the ownership of its catalogue.
  std::vector<std::shared_ptr<const RepoPackage>> subject;
  std::set<std::string> seen;
  for (const auto& catalogue : catalogues)
    for (const RepoPackage& p : catalogue->packages)
      if (seen.insert(p.id).second) subject.emplace_back(catalogue, &p);

  // The ids asked for.
  bool all = false, latest = false;
  std::set<std::string> fixIds;
  for (const std::string& id : ids_) {
    if (id == "all") all = true;
    else if (id == "sup/latest") latest = true;
    else if (id.rfind(kFixPrefix, 0) == 0) fixIds.insert(id.substr(sizeof kFixPrefix - 1));
  }
  std::set<std::string> superseded;
  if (latest || includeSupersedes_) {
    std::set<std::string> present;
    for (const auto& p : subject) present.insert(p->id);
    for (const auto& [newer, older] : session->supersedes())
      if (present.count(newer)) superseded.insert(older);
  }
  std::set<std::string> selected;
  for (const auto& p : subject)
    if (all || fixIds.count(p->id) || (latest && !superseded.count(p->id))) selected.insert(p->id);
  if (includeSupersedes_) {
    // The packages that supersede a selected one, through the whole chain.
    std::multimap<std::string, std::string> newerOf;
    for (const auto& [newer, older] : session->supersedes())
      if (seen.count(newer)) newerOf.emplace(older, newer);
    std::vector<std::string> pending(selected.begin(), selected.end());
    while (!pending.empty()) {
      std::string id = std::move(pending.back());
      pending.pop_back();
      auto [from, to] = newerOf.equal_range(id);
      for (auto it = from; it != to; ++it)
        if (selected.insert(it->second).second) pending.push_back(it->second);
    }
  }
  for (const auto& p : subject) {
    if (!selected.count(p->id)) continue;
    if (subject_.platform && !fitsName(*p, *subject_.platform)) continue;
    bool fits = filters_.empty();
    for (const protocolUpdateOrderFilter__Filter& filter : filters_)
      for (const auto& comparison : filter.anyOf.comparisons)
        fits = fits || fitsName(*p, comparison.value);
    if (!fits) continue;
    if (p->files.empty()) {
      packages_.emplace_back(p, -1, session);
    } else {
      for (size_t i = 0; i < p->files.size(); ++i)
        packages_.emplace_back(p, static_cast<int>(i), session);
    }
  }
}

void UpdateOrderContext::close() { packages_.clear(); }

}  // namespace zltl
