#include "platform/updaterepo/repository.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_installation_names.h"
#include "platform/updaterepo/repo_limits.h"

namespace updaterepo {

Repository::Repository(const std::string& location, TransferSettings settings, const std::string& baseDir,
                       TrustedKeys trust)
    : url_(locationToUrl(location, baseDir)), trust_(std::move(trust)), transfer_(std::move(settings)) {}

std::string Repository::fetchText(const std::string& relative, std::size_t maxBytes) {
  std::string body;
  TransferResult result = transfer_.fetchToMemory(url_ + "/" + relative, maxBytes, body);
  if (!result.ok()) throw RepositoryAccessError(result.status, relative + ": " + result.message);
  return body;
}

std::string Repository::fetchSigned(const std::string& relative, std::size_t maxBytes) {
  std::string text = fetchText(relative, maxBytes);
  std::string signature;
  std::string signatureFile = relative + kSignatureSuffix;
  TransferResult result = transfer_.fetchToMemory(url_ + "/" + signatureFile, kMaxSignatureBytes, signature);
  if (result.status == TransferStatus::kNotFound) {
    throw RepositoryTrustError(relative + " is not signed: " + signatureFile + " is missing");
  }
  if (!result.ok()) throw RepositoryAccessError(result.status, signatureFile + ": " + result.message);
  if (!trust_.verifies(text, signature)) {
    throw RepositoryTrustError("the signature of " + relative + " does not verify with a trusted key");
  }
  return text;
}

void Repository::open() {
  marker_ = parseMarker(fetchSigned(kMarkerFile, kMaxMarkerBytes));
  opened_ = true;
}

bool Repository::hasCatalogue(const std::string& name) const {
  return std::find(marker_.catalogues.begin(), marker_.catalogues.end(), name) != marker_.catalogues.end();
}

Catalogue Repository::catalogue(const std::string& name) {
  if (!opened_) open();
  if (!hasCatalogue(name)) return {};
  std::string text = fetchSigned("catalogue/" + name + ".cat", kMaxCatalogueBytes);
  try {
    return parseCatalogue(text);
  } catch (const RepositoryError& e) {
    throw RepositoryError("catalogue " + name + ": " + e.what());
  }
}

SupersedeList Repository::supersedes() {
  if (!opened_) open();
  try {
    return parseSupersedeList(fetchSigned(kSupersedeFile, kMaxSupersedeBytes));
  } catch (const RepositoryAccessError& e) {
    if (e.status() == TransferStatus::kNotFound) return {};
    throw;
  }
}

std::string Repository::fileUrl(const RepoPackage& package, const RepoFile& file) const {
  return url_ + "/packages/" + package.id + "/" + file.name;
}

TransferResult Repository::fetchFile(const RepoPackage& package, const RepoFile& file, const std::string& dir,
                                     const ProgressFn& progress) {
  if (!isSafeName(package.id) || !isSafeName(file.name) || isInstallationName(file.name)) {
    TransferResult refused;
    refused.status = TransferStatus::kBadLocation;
    refused.message = "unsafe package or file name: " + file.name;
    return refused;
  }
  return transfer_.fetchToFile(fileUrl(package, file), dir, file.name, file.size, file.sha256, progress);
}

bool isFilePresent(const std::string& dir, const RepoFile& file) {
  if (!isSafeName(file.name)) return false;
  std::string path = dir + "/" + file.name;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<std::uint64_t>(info.st_size) != file.size) return false;
  return fileSha256(path) == file.sha256;
}

}  // namespace updaterepo
