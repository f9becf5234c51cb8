#pragma once
// An update repository: a tree of static files that any HTTP server can
// serve, or that is read through file:// or a local path.
//
//   <root>/repository.txt              marker: format version, catalogue names
//   <root>/catalogue/<name>.cat        one per machine type, plus "common"
//   <root>/supersede.txt               "<newer id> <older id>" lines
//   <root>/packages/<id>/<file>        the files of each package
//   <root>/preview/                    a repository of the same layout, for
//                                      pre-release packages, behind HTTP basic
//                                      authentication on a server
//
// The marker, the supersede list and every catalogue carry a detached
// signature ("<file>.sig", repo_signature.h) that one of the trusted keys
// must verify before their text is read.
//
// Formats in repo_catalogue.h. Usage:
//   updaterepo::Repository repo(location, settings, programDir,
//                               TrustedKeys::load(programDir + "/" + kTrustFileName));
//   repo.open();                                   // reads and checks the marker
//   Catalogue c = repo.catalogue("7979");          // empty when it has none
//   auto r = repo.fetchFile(pkg, pkg.files[0], downloadDir, progress);
// Every failure of open/catalogue/supersedes throws RepositoryError:
// RepositoryAccessError with a status saying why a file cannot be fetched
// (unreachable, not found ...), RepositoryTrustError for a missing or
// wrong signature, RepositoryError itself for a malformed file.

#include <string>

#include "platform/updaterepo/repo_catalogue.h"
#include "platform/updaterepo/repo_signature.h"
#include "platform/updaterepo/repo_transfer.h"

namespace updaterepo {

class RepositoryAccessError : public RepositoryError {
 public:
  RepositoryAccessError(TransferStatus status, const std::string& what)
      : RepositoryError(what), status_(status) {}
  TransferStatus status() const { return status_; }

 private:
  TransferStatus status_;
};

class Repository {
 public:
  // `location`: an http://, https:// or file:// URL, or a path (relative
  // paths are taken from `baseDir`); `trust`: the keys whose signatures are
  // accepted.
  Repository(const std::string& location, TransferSettings settings, const std::string& baseDir,
             TrustedKeys trust);

  const std::string& url() const { return url_; }

  // Reads the marker. RepositoryAccessError when it cannot be fetched,
  // RepositoryTrustError when its signature is missing or does not verify,
  // RepositoryError when it is not a repository of this format.
  void open();
  const Marker& marker() const { return marker_; }
  bool hasCatalogue(const std::string& name) const;

  // The named catalogue; an empty one when the marker does not list it.
  Catalogue catalogue(const std::string& name);
  SupersedeList supersedes();

  // URL of one file of a package.
  std::string fileUrl(const RepoPackage& package, const RepoFile& file) const;

  // Downloads one file of a package into `dir` under its own name; see
  // Transfer::fetchToFile for the guarantees.
  TransferResult fetchFile(const RepoPackage& package, const RepoFile& file, const std::string& dir,
                           const ProgressFn& progress = nullptr);

  Transfer& transfer() { return transfer_; }

 private:
  std::string fetchText(const std::string& relative, std::size_t maxBytes);
  // fetchText, then its signature; RepositoryTrustError unless it verifies.
  std::string fetchSigned(const std::string& relative, std::size_t maxBytes);

  std::string url_;
  TrustedKeys trust_;
  Transfer transfer_;
  Marker marker_;
  bool opened_ = false;
};

// True when dir/file.name is there with the catalogue's size and SHA-256.
bool isFilePresent(const std::string& dir, const RepoFile& file);

}  // namespace updaterepo
