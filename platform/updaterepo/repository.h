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
//   RepoReadResult opened = repo.open();            // reads and checks the marker
//   Catalogue c;
//   RepoReadResult read = repo.catalogue("7979", c);  // empty when it has none
//   auto r = repo.fetchFile(pkg, pkg.files[0], downloadDir, progress);
// Like fetchFile, open, catalogue and supersedes throw nothing: each returns
// its status (why the file could not be fetched, a missing or wrong
// signature, a malformed file) with a message naming the file.

#include <string>

#include "platform/updaterepo/repo_catalogue.h"
#include "platform/updaterepo/repo_signature.h"
#include "platform/updaterepo/repo_transfer.h"

namespace updaterepo {

// How a read of the marker, a catalogue or the supersede list ended.
enum class RepoReadStatus {
  kOk,
  kAccessFailed,  // the file or its signature could not be fetched (`transfer` says why)
  kUntrusted,     // the signature is missing or does not verify with a trusted key
  kMalformed,     // not a file of this format
};

struct [[nodiscard]] RepoReadResult {
  RepoReadStatus status = RepoReadStatus::kOk;
  TransferStatus transfer = TransferStatus::kOk;  // kAccessFailed: why
  std::string message;  // what failed, on which file; "" on success
  bool ok() const { return status == RepoReadStatus::kOk; }
};

class Repository {
 public:
  // `location`: an http://, https:// or file:// URL, or a path (relative
  // paths are taken from `baseDir`); `trust`: the keys whose signatures are
  // accepted.
  Repository(const std::string& location, TransferSettings settings, const std::string& baseDir,
             TrustedKeys trust);

  const std::string& url() const { return url_; }

  // Reads the marker: kAccessFailed when it cannot be fetched, kUntrusted
  // when its signature is missing or does not verify, kMalformed when it is
  // not a repository of this format.
  RepoReadResult open();
  const Marker& marker() const { return marker_; }
  bool hasCatalogue(const std::string& name) const;

  // Sets `out` to the named catalogue, an empty one when the marker does not
  // list it; opens the repository first when that has not been done.
  RepoReadResult catalogue(const std::string& name, Catalogue& out);
  // Sets `out` to the supersede list; an empty one when the repository has
  // none.
  RepoReadResult supersedes(SupersedeList& out);

  // URL of one file of a package.
  std::string fileUrl(const RepoPackage& package, const RepoFile& file) const;

  // Downloads one file of a package into `dir` under its own name; see
  // Transfer::fetchToFile for the guarantees.
  TransferResult fetchFile(const RepoPackage& package, const RepoFile& file, const std::string& dir,
                           const ProgressFn& progress = nullptr);

  Transfer& transfer() { return transfer_; }

 private:
  RepoReadResult fetchText(const std::string& relative, std::size_t maxBytes, std::string& text);
  // fetchText, then its signature; kUntrusted unless it verifies.
  RepoReadResult fetchSigned(const std::string& relative, std::size_t maxBytes, std::string& text);

  std::string url_;
  TrustedKeys trust_;
  Transfer transfer_;
  Marker marker_;
  bool opened_ = false;
};

// True when dir/file.name is there with the catalogue's size and SHA-256.
bool isFilePresent(const std::string& dir, const RepoFile& file);

}  // namespace updaterepo
