#pragma once
// An update order against the update repository named by the client's
// connection configuration (Config::CONNECT in the root data directory):
// the order selects packages by update id, subject and platform filters, and
// yields one UpdatePackage per package file, which can then be checked and
// downloaded. Catalogues are read once per process and repository.
//
// Update ids: "all" (every package of the subject), "sup/latest" (those no
// other package of the subject supersedes), "ptf/<package id>" (that
// package). Subject "orx/lumar" orders from every catalogue,
// "orx/lumar/<machine type>" from that machine type's and the
// machine-independent one. Failures throw ZLTException: an unreachable
// service with the "connectError" or "serviceCallError" text, a directory
// that cannot be made with "createDirFailed", a failed or unverified
// download with the id CmnDownloadFileError.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/zlt_client/zlt_protocol.h"

namespace updaterepo {
struct RepoPackage;
}

namespace zltl {

class ServiceSession;
class UpdateOrderContext;

class UpdatePackageState {
 public:
  static const UpdatePackageState ORDERED;
  static const UpdatePackageState DOWNLOADED;
  static const UpdatePackageState ERROR_STATE;
  int getValue() const { return value_; }
  bool operator==(const UpdatePackageState& other) const { return value_ == other.value_; }

 private:
  explicit constexpr UpdatePackageState(int value) : value_(value) {}
  int value_;
};

// One file of an ordered package (a package hosted elsewhere is one entry
// without a file, restricted and not download-enabled).
class UpdatePackage {
 public:
  UpdatePackage(std::shared_ptr<const updaterepo::RepoPackage> package, int fileIndex,
                std::shared_ptr<ServiceSession> session);

  const std::string& getUpdateId() const;
  std::string getDownloadFilename() const;
  const UpdatePackageState& getState() const { return *state_; }
  bool isDownloadEnabled() const;
  void setDownloadPathname(const std::string& directory) { pathname_ = directory; }
  const std::string& getDownloadPathname() const { return pathname_; }
  // The file's SHA-1 as bytes; none for an entry without a file.
  std::optional<std::vector<std::uint8_t>> getFileHash() const;
  std::uint64_t getFileSize() const;
  // Fetches the file into the download path name, checked for size and
  // SHA-256 before it takes its name.
  void download(UpdateOrderContext& context);
  std::string getDownloadURL() const;
  bool isRestricted() const;

 private:
  std::shared_ptr<const updaterepo::RepoPackage> package_;
  int fileIndex_;  // -1: no file
  std::shared_ptr<ServiceSession> session_;
  std::string pathname_;
  const UpdatePackageState* state_;
};

class UpdateOrderContext {
 public:
  UpdateOrderContext();
  ~UpdateOrderContext();

  void setUpdateIds(const std::vector<std::string>& ids) { ids_ = ids; }
  void setIncludeData(bool on) { includeData_ = on; }
  void setIncludeMetaData(bool on) { includeMetaData_ = on; }
  void setIncludeRequisites(bool on) { includeRequisites_ = on; }
  void setIncludeSupersedes(bool on) { includeSupersedes_ = on; }
  void setSelectSupersedes(int selection) { selectSupersedes_ = selection; }
  void setDeliveryPreference(const std::vector<protocolUpdateOrder__DeliveryPreference>& p) {
    delivery_ = p;
  }
  void setSubject(const protocol__Identity& subject) { subject_ = subject; }
  void setInclusionFilters(const std::vector<protocolUpdateOrderFilter__Filter>& filters) {
    filters_ = filters;
  }

  // Sends the order; the packages replace those of an earlier order.
  void orderUpdates();
  std::vector<UpdatePackage>& getUpdatePackages() { return packages_; }
  void close();

  // What the last order asked for, for logs and tests.
  const std::vector<std::string>& getUpdateIds() const { return ids_; }
  const protocol__Identity& getSubject() const { return subject_; }
  const std::vector<protocolUpdateOrderFilter__Filter>& getInclusionFilters() const {
    return filters_;
  }
  bool getIncludeSupersedes() const { return includeSupersedes_; }
  int getSelectSupersedes() const { return selectSupersedes_; }
  bool getIncludeData() const { return includeData_; }

 private:
  std::vector<std::string> ids_;
  bool includeData_ = true, includeMetaData_ = true, includeRequisites_ = false;
  bool includeSupersedes_ = false;
  int selectSupersedes_ = 0;
  std::vector<protocolUpdateOrder__DeliveryPreference> delivery_;
  protocol__Identity subject_;
  std::vector<protocolUpdateOrderFilter__Filter> filters_;
  std::vector<UpdatePackage> packages_;
};

// Called with every order as it is sent (tests look at what was asked for);
// an empty function removes the observer.
void setOrderObserver(std::function<void(const UpdateOrderContext&)> observer);

// Forgets the catalogues read so far (for tests that change a repository).
void resetServiceSessions();

}  // namespace zltl
