#pragma once
// One connection to the update repository for the whole process: the
// repository handle (its connections kept between transfers) and every
// catalogue read, so each catalogue is read once per run however many
// orders ask for it. Sessions are shared by location and proxy settings.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/updaterepo/repository.h"

namespace zltl {

class ServiceSession {
 public:
  ServiceSession(const std::string& location, updaterepo::TransferSettings settings,
                 const std::string& baseDir, updaterepo::TrustedKeys trust);

  // Throw ZLTException (connectError / serviceCallError / badResponse).
  const updaterepo::Marker& marker();
  std::shared_ptr<const updaterepo::Catalogue> catalogue(const std::string& name);
  const updaterepo::SupersedeList& supersedes();

  updaterepo::TransferResult fetchFile(const updaterepo::RepoPackage& package,
                                       const updaterepo::RepoFile& file, const std::string& dir);
  std::string fileUrl(const updaterepo::RepoPackage& package, const updaterepo::RepoFile& file);

 private:
  void openLocked();

  std::mutex mutex_;
  updaterepo::Repository repository_;
  bool opened_ = false;
  std::map<std::string, std::shared_ptr<const updaterepo::Catalogue>> catalogues_;
  std::optional<updaterepo::SupersedeList> supersedes_;
};

// The session for the connection configuration of the root data directory.
// The repository must be signed by a key of the trust file (a ZLTException
// with the badResponse text otherwise).
std::shared_ptr<ServiceSession> sessionForConfiguration();

// The PEM file of the trusted repository keys; empty (the default):
// repository_keys.pem of the program directory.
void setTrustFile(const std::string& path);

}  // namespace zltl
