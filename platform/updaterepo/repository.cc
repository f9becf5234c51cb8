/*
 * Implements Repository: every text the repository is read from is fetched into memory under a
 * size cap and then checked against its detached signature before it is parsed, and package files
 * are downloaded by Transfer with the size and SHA-256 from the catalogue. open reads the marker
 * and sets opened_, and catalogue and supersedes call open on first use. Parse errors
 * (RepositoryError) are caught and returned as kMalformed, so no method lets an exception through.
 * isFilePresent checks a file already on disk against a catalogue entry without fetching anything.
 */
#include "platform/updaterepo/repository.h"

#include <algorithm>
#include <utility>

#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_installation_names.h"
#include "platform/updaterepo/repo_limits.h"
#include "platform/zpkos/os_env.h"

namespace updaterepo {

Repository::Repository(const std::string& location, TransferSettings settings, const std::string& baseDir,
                       TrustedKeys trust)
    : url_(locationToUrl(location, baseDir)), trust_(std::move(trust)), transfer_(std::move(settings)) {}

namespace {

// Builds a non-ok result; `transfer` stays kOk unless the failure came from fetching, which is the
// only case where it says why.
RepoReadResult failure(RepoReadStatus status, std::string message, TransferStatus transfer = TransferStatus::kOk) {
  RepoReadResult result;
  result.status = status;
  result.transfer = transfer;
  result.message = std::move(message);
  return result;
}

}  // namespace

RepoReadResult Repository::fetchText(const std::string& relative, std::size_t maxBytes, std::string& text) {
  TransferResult result = transfer_.fetchToMemory(url_ + "/" + relative, maxBytes, text);
  // The message is prefixed with the relative path so the caller can tell which file failed; the
  // transfer status is kept so callers can tell "not found" from other failures.
  if (!result.ok()) return failure(RepoReadStatus::kAccessFailed, relative + ": " + result.message, result.status);
  return {};
}

RepoReadResult Repository::fetchSigned(const std::string& relative, std::size_t maxBytes, std::string& text) {
  if (RepoReadResult read = fetchText(relative, maxBytes, text); !read.ok()) return read;
  std::string signature;
  std::string signatureFile = relative + kSignatureSuffix;
  TransferResult result = transfer_.fetchToMemory(url_ + "/" + signatureFile, kMaxSignatureBytes, signature);
  // A missing signature is reported as kUntrusted, not kAccessFailed, so supersedes' "no list"
  // shortcut only fires when the text itself is absent, never when only its signature is.
  if (result.status == TransferStatus::kNotFound) {
    return failure(RepoReadStatus::kUntrusted, relative + " is not signed: " + signatureFile + " is missing");
  }
  if (!result.ok()) {
    return failure(RepoReadStatus::kAccessFailed, signatureFile + ": " + result.message, result.status);
  }
  // The text is verified before any parser sees it; a signature that cannot be fetched for another
  // reason stays kAccessFailed above.
  if (!trust_.verifies(text, signature)) {
    return failure(RepoReadStatus::kUntrusted, "the signature of " + relative + " does not verify with a trusted key");
  }
  return {};
}

RepoReadResult Repository::open() {
  std::string text;
  if (RepoReadResult read = fetchSigned(kMarkerFile, kMaxMarkerBytes, text); !read.ok()) return read;
  try {
    marker_ = parseMarker(text);
  } catch (const RepositoryError& e) {
    return failure(RepoReadStatus::kMalformed, e.what());
  }
  // Set only after a successful parse, so a failed open leaves opened_ false and the next
  // catalogue or supersedes call tries again.
  opened_ = true;
  return {};
}

bool Repository::hasCatalogue(const std::string& name) const {
  return std::find(marker_.catalogues.begin(), marker_.catalogues.end(), name) != marker_.catalogues.end();
}

RepoReadResult Repository::catalogue(const std::string& name, Catalogue& out) {
  // Cleared first so that on every failure path the caller is left with an empty catalogue rather
  // than stale contents.
  out = {};
  if (!opened_) {
    if (RepoReadResult opened = open(); !opened.ok()) return opened;
  }
  // A name the marker does not list is not fetched at all and reads as ok with an empty catalogue,
  // e.g. "1234" in the tests.
  if (!hasCatalogue(name)) return {};
  std::string text;
  if (RepoReadResult read = fetchSigned("catalogue/" + name + ".cat", kMaxCatalogueBytes, text); !read.ok()) {
    return read;
  }
  try {
    out = parseCatalogue(text);
  } catch (const RepositoryError& e) {
    return failure(RepoReadStatus::kMalformed, "catalogue " + name + ": " + e.what());
  }
  return {};
}

RepoReadResult Repository::supersedes(SupersedeList& out) {
  out = {};
  if (!opened_) {
    if (RepoReadResult opened = open(); !opened.ok()) return opened;
  }
  std::string text;
  RepoReadResult read = fetchSigned(kSupersedeFile, kMaxSupersedeBytes, text);
  // A repository without a supersede list supersedes nothing.
  if (read.status == RepoReadStatus::kAccessFailed && read.transfer == TransferStatus::kNotFound) return {};
  // A present supersede list whose signature is missing or wrong ends here as kUntrusted; only a
  // missing list itself is treated as empty.
  if (!read.ok()) return read;
  try {
    out = parseSupersedeList(text);
  } catch (const RepositoryError& e) {
    return failure(RepoReadStatus::kMalformed, e.what());
  }
  return {};
}

std::string Repository::fileUrl(const RepoPackage& package, const RepoFile& file) const {
  return url_ + "/packages/" + package.id + "/" + file.name;
}

TransferResult Repository::fetchFile(const RepoPackage& package, const RepoFile& file, const std::string& dir,
                                     const ProgressFn& progress) {
  // Checked before any request: ids or names that isSafeName rejects would change the URL or local
  // path, and names matched by isInstallationName are never written into `dir`.
  if (!isSafeName(package.id) || !isSafeName(file.name) || isInstallationName(file.name)) {
    TransferResult refused;
    refused.status = TransferStatus::kBadLocation;
    refused.message = "unsafe package or file name: " + file.name;
    return refused;
  }
  // The catalogue's size and hash go along so the transfer can refuse a file that differs, as the
  // tests expect for hash, size and too-large cases.
  return transfer_.fetchToFile(fileUrl(package, file), dir, file.name, file.size, file.sha256, progress);
}

bool isFilePresent(const std::string& dir, const RepoFile& file) {
  // An unsafe name reports the file as absent instead of building a path from it.
  if (!isSafeName(file.name)) return false;
  std::string path = dir + "/" + file.name;
  NORXZPK20::TFileInfo info;
  // Only a regular file counts; a failed Stat or any other file type is reported as not present.
  if (NORXZPK20::GetOSEnv()->Stat(path, false, info) != 0 || info.type != NORXZPK20::TFileInfo::Type::kFile) {
    return false;
  }
  if (info.size != file.size) return false;
  // The size test runs first, so a file of the wrong size is never hashed; e.g. a 3-byte file
  // against a declared 6000 returns false at once.
  return fileSha256(path) == file.sha256;
}

}  // namespace updaterepo
