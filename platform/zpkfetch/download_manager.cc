/*
 * Runs one acquisition against the signed update repository: an AcquisitionRun opens the main
 * repository, and with preview credentials its preview area, reading each supersede list first. It
 * then handles the orders. Per machine type and platform, or for a list of update ids, it reads
 * catalogues once, picks fitting packages and drops superseded ones. deliver sends one
 * ContentNode, then file events and downloads. Any failure inside an order travels as an
 * OrderError and becomes a kError event plus a result code; startDownload combines the orders'
 * results.
 */
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/property_files/property_files.h"
#include "platform/tables/acquire_event.h"
#include "platform/updaterepo/repo_transfer.h"
#include "platform/updaterepo/repository.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkfetch/zpkfetch.h"

using NORXZPK20::TOSSpecific;
using updaterepo::Catalogue;
using updaterepo::PackageKind;
using updaterepo::RepoFile;
using updaterepo::RepoPackage;
using updaterepo::RepoReadStatus;
using updaterepo::Repository;
using updaterepo::RepositoryTrustError;
using updaterepo::TransferResult;
using updaterepo::TransferStatus;

namespace ZLTAcquistion {

namespace {

// Rounds up to whole KB: 0 bytes gives 0, 1 or 1024 bytes give 1, 1025 bytes give 2.
long kilobytes(std::uint64_t bytes) { return static_cast<long>((bytes + 1023) / 1024); }

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Authentication and proxy-authentication failures count as unreachable, like a dead host; any
// status not listed becomes a plain download failure.
int resultOfTransfer(TransferStatus status) {
  switch (status) {
    case TransferStatus::kWriteFailed: return kAcquireWriteFailed;
    case TransferStatus::kNotFound: return kAcquireContentNotFound;
    case TransferStatus::kUnreachable:
    case TransferStatus::kAuthRequired:
    case TransferStatus::kProxyAuthRequired: return kAcquireUnreachable;
    default: return kAcquireDownloadFailed;
  }
}

// Returns `fallback` when the key is absent, empty, not a number, out of range for long, or not
// positive; "0" or "-5" therefore keep the default.
long settingNumber(const std::string& file, const char* key, long fallback) {
  std::optional<std::string> value = readPropertyValue(file, key);
  if (!value || value->empty()) return fallback;
  try {
    long n = std::stol(*value);
    return n > 0 ? n : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// A package with the repository (main or preview area) that serves it. The
// package is held by the run, so a candidate is copied as two pointers.
struct Candidate {
  // Points into the run's packages_ deque, so it stays valid for the whole run.
  const RepoPackage* package;
  Repository* repo;
};

// An error that ends the current order with a result code.
struct OrderError {
  // One of AcquireResult, returned by the order and carried as the kError event's value.
  int code;
  std::string text;
};

// One startDownload: the repositories, their catalogues (read once), and
// the orders of the run.
class AcquisitionRun {
 public:
  // With `report` set, files are only checked, never fetched and the download directory is never
  // created; `includeData` false restricts every package to its ".xml" files.
  AcquisitionRun(AcquireCallbackIfc& callback, std::string downloadPath, bool report, bool includeData)
      : callback_(callback), downloadPath_(std::move(downloadPath)), report_(report), includeData_(includeData) {}

  // Opens the repository and, with preview credentials, its preview area.
  void open(const std::string& rootDir, const HTTPProxyInfo& proxy, const std::string& previewUser,
            const std::string& previewPassword, const std::string& trustFile) {
    // The repository location must be set in zltConnect.properties of the property directory;
    // without it nothing is contacted and the result is 9.
    std::string connect = propertyDirectory(rootDir) + "zltConnect.properties";
    std::optional<std::string> location = readPropertyValue(connect, kServiceLocationKey);
    if (!location || location->empty()) {
      throw OrderError{kAcquireUnreachable, "The update repository is not named in " + connect};
    }
    updaterepo::TransferSettings settings;
    settings.proxy = {proxy.use, proxy.address, proxy.port, proxy.user, proxy.password};
    // Connect and low-speed limits default to 30 and 60 seconds here; the three limits below keep
    // TransferSettings' own defaults when unset.
    settings.connectTimeoutSeconds = settingNumber(connect, "CONNECT_TIMEOUT", 30);
    settings.lowSpeedSeconds = settingNumber(connect, "LOW_SPEED_TIME", 60);
    settings.caFile = readPropertyValue(connect, "REPOSITORY_CA_FILE").value_or("");
    settings.textTimeLimitSeconds = settingNumber(connect, "TEXT_TIME_LIMIT", settings.textTimeLimitSeconds);
    settings.fileTimeBaseSeconds = settingNumber(connect, "FILE_TIME_BASE", settings.fileTimeBaseSeconds);
    settings.fileMinBytesPerSecond = static_cast<std::uint64_t>(
        settingNumber(connect, "FILE_MIN_RATE", static_cast<long>(settings.fileMinBytesPerSecond)));
    updaterepo::TrustedKeys trust;
    // A trust file that cannot be loaded stops the run with result 5 before any repository is
    // read.
    try {
      trust = updaterepo::TrustedKeys::load(trustFile);
    } catch (const RepositoryTrustError& e) {
      throw OrderError{kAcquireDownloadFailed, std::string("No update repository can be trusted: ") + e.what()};
    }
    main_ = std::make_unique<Repository>(*location, settings, TOSSpecific::GetProgramDir(), trust);
    openRepository(*main_, "update repository");
    // The preview area is opened only when both user and password are non-empty; it lives at
    // "/preview" below the main repository's URL and is checked with the same trusted keys.
    if (!previewUser.empty() && !previewPassword.empty()) {
      settings.serverUser = previewUser;
      settings.serverPassword = previewPassword;
      preview_ = std::make_unique<Repository>(main_->url() + "/preview", settings, ".", trust);
      openRepository(*preview_, "preview area");
    }
  }

  // Handles one machine type on one platform; catalogues read by an earlier platform come from the
  // cache, and an OrderError ends only this platform, leaving later ones to run.
  int perPlatform(const std::string& mt, int osId, int arch, bool latest) {
    std::string platform = getPlatformName(osId, arch);
    callback_.onProgress(report_ ? AcquireEvent::kReportPlatformStart : AcquireEvent::kPlatformStart,
                         mt + ":" + platform, 0);
    try {
      std::vector<std::string> names = catalogueNamesOf(mt);
      std::vector<Candidate> fitting;
      std::set<std::string> taken;
      for (const std::string& name : names) {
        for (const Candidate& c : candidates(name, true)) {
          // Without `latest` only update packs are wanted, with it only single updates.
          bool kindFits = latest ? c.package->kind == PackageKind::kUpdate : c.package->kind == PackageKind::kUpdatePack;
          // The set keeps the first candidate of each id, so a package listed in several
          // catalogues (as "all" can yield) is taken once.
          if (kindFits && c.package->fitsPlatform(osId, arch) && taken.insert(c.package->id).second) fitting.push_back(c);
        }
      }
      std::vector<Candidate> selected = dropSuperseded(fitting);
      callback_.onProgress(report_ ? AcquireEvent::kReportCatalogueRead : AcquireEvent::kCatalogueRead,
                           mt + ":" + platform + ":" + std::to_string(selected.size()), 0);
      // No applicable package is a result (3) but sends no kError event.
      if (selected.empty()) return kAcquireNoApplicableUpdate;
      deliver(selected, mt, platform);
      return kAcquireOk;
    } catch (const OrderError& e) {
      callback_.onProgress(AcquireEvent::kError, e.text, e.code);
      return e.code;
    }
  }

  // Reads every catalogue of both areas first, without reporting notices, so that the id index and
  // the supersede pairs are complete before any id is looked up.
  int byUpdateIds(const std::vector<std::string>& ids, bool latest) {
    try {
      for (const std::string& name : main_->marker().catalogues) candidates(name, false);
      if (preview_) {
        for (const std::string& name : preview_->marker().catalogues) candidates(name, false);
      }
      std::vector<Candidate> selected;
      std::set<std::string> taken;
      for (const std::string& id : ids) {
        // With `latest` an id is replaced by the newest ids that supersede it; ids unknown to the
        // repository are skipped, and only when nothing at all is found is the result 4.
        for (const std::string& wanted : latest ? newestOf(id) : std::vector<std::string>{id}) {
          auto found = index_.find(wanted);
          if (found != index_.end() && taken.insert(wanted).second) selected.push_back(found->second);
        }
      }
      if (selected.empty()) return kAcquireContentNotFound;
      deliver(selected, "", "");
      return kAcquireOk;
    } catch (const OrderError& e) {
      callback_.onProgress(AcquireEvent::kError, e.text, e.code);
      return e.code;
    }
  }

 private:
  // How the error text of a failed read begins, for each kind of failure.
  struct ReadTexts {
    std::string accessFailed, untrusted, malformed;
  };
  // An unreachable file that the server reports as not found becomes 4, any other access failure
  // 9; untrusted, malformed and any other status become 5.
  static OrderError orderErrorOf(const updaterepo::RepoReadResult& read, const ReadTexts& texts) {
    switch (read.status) {
      case RepoReadStatus::kAccessFailed:
        return {read.transfer == TransferStatus::kNotFound ? kAcquireContentNotFound : kAcquireUnreachable,
                texts.accessFailed + read.message};
      case RepoReadStatus::kUntrusted: return {kAcquireDownloadFailed, texts.untrusted + read.message};
      case RepoReadStatus::kMalformed:
      case RepoReadStatus::kOk: break;
    }
    return {kAcquireDownloadFailed, texts.malformed + read.message};
  }

  void openRepository(Repository& repo, const std::string& what) {
    const ReadTexts texts{"Cannot reach the " + what + ": ", "The " + what + " is not trusted: ",
                          "The " + what + " is not usable: "};
    // The repository must open before its supersede list is read; a failure in either throws
    // before any pair is registered.
    if (updaterepo::RepoReadResult opened = repo.open(); !opened.ok()) throw orderErrorOf(opened, texts);
    updaterepo::SupersedeList supersedes;
    if (updaterepo::RepoReadResult read = repo.supersedes(supersedes); !read.ok()) throw orderErrorOf(read, texts);
    for (const auto& [newer, older] : supersedes) addSupersede(newer, older);
  }

  // "all" names the main area's catalogues followed by the preview area's, "NONE" the
  // machine-independent catalogue, and any other machine type is used as a catalogue name itself.
  std::vector<std::string> catalogueNamesOf(const std::string& mt) const {
    if (mt == "all") {
      std::vector<std::string> names = main_->marker().catalogues;
      if (preview_) names.insert(names.end(), preview_->marker().catalogues.begin(), preview_->marker().catalogues.end());
      return names;
    }
    if (mt == "NONE") return {updaterepo::kCommonCatalogue};
    return {mt};
  }

  // The packages of one catalogue of both areas; read once per run. With
  // `notices`, the catalogue's notices are reported when it is first read.
  const std::vector<Candidate>& candidates(const std::string& name, bool notices) {
    auto cached = catalogues_.find(name);
    if (cached != catalogues_.end()) return cached->second;
    // The entry is created before reading, so the returned reference stays valid because std::map
    // never moves its nodes.
    std::vector<Candidate>& list = catalogues_[name];
    for (Repository* repo : {main_.get(), preview_.get()}) {
      if (repo == nullptr) continue;
      Catalogue catalogue;
      if (updaterepo::RepoReadResult read = repo->catalogue(name, catalogue); !read.ok()) {
        // A failed read removes the partly filled entry so that a later call reads the catalogue
        // again instead of getting a half list.
        catalogues_.erase(name);
        throw orderErrorOf(read, {"Cannot read a catalogue: ", "A catalogue is not trusted: ",
                                  "A catalogue is not usable: "});
      }
      if (notices) {
        for (const std::string& notice : catalogue.notices) {
          callback_.onProgress(AcquireEvent::kNotice, notice + "\r\n", 0);
        }
      }
      for (RepoPackage& package : catalogue.packages) {
        for (const std::string& older : package.supersedes) addSupersede(package.id, older);
        // emplace_back on a deque keeps earlier elements in place, which the Candidate pointers
        // and the string_view keys of index_ depend on.
        Candidate c{&packages_.emplace_back(std::move(package)), repo};
        // Main is read before preview, so a preview package with the same id replaces the main one
        // in the index.
        index_.insert_or_assign(c.package->id, c);
        list.push_back(c);
      }
    }
    return list;
  }

  // Every id reachable from `id` through "is superseded by", ending at the
  // ids nothing in the repository supersedes; `id` itself when none does.
  std::vector<std::string> newestOf(const std::string& id) const {
    std::vector<std::string> heads, stack{id};
    std::set<std::string> seen{id};
    // Depth-first walk; `seen` stops loops. With A superseded by B and B by C, A gives {C}; with B
    // superseded by both C and D, the result is {C, D}, sorted.
    while (!stack.empty()) {
      std::string current = stack.back();
      stack.pop_back();
      bool superseded = false;
      auto it = supersededBy_.find(current);
      if (it != supersededBy_.end()) {
        for (const std::string& newer : it->second) {
          // A newer id counts only if it is a known package or itself superseded; a reference to
          // an id nowhere in the repository leaves `current` as a head.
          if (index_.count(newer) == 0 && supersededBy_.count(newer) == 0) continue;
          superseded = true;
          if (seen.insert(newer).second) stack.push_back(newer);
        }
      }
      if (!superseded) heads.push_back(current);
    }
    std::sort(heads.begin(), heads.end());
    return heads;
  }

  // Kept in both directions: supersededBy_ for newestOf, olderOf_ for dropSuperseded; a pair given
  // twice is stored twice.
  void addSupersede(const std::string& newer, const std::string& older) {
    supersededBy_[older].push_back(newer);
    olderOf_[newer].push_back(older);
  }

  // Drops every candidate that another candidate supersedes, directly or
  // through a chain of ids: one walk from all candidates at once down the
  // index of older ids, each id visited once, so the time grows with the
  // number of ids and supersede pairs, not with their product. A candidate
  // in a supersede loop is reached from itself and dropped too.
  std::vector<Candidate> dropSuperseded(const std::vector<Candidate>& list) const {
    std::unordered_set<std::string_view> dropped;
    std::vector<std::string_view> stack;
    auto pushOlder = [&](std::string_view id) {
      // olderOf_ is keyed by std::string, so the view is copied into a string for the lookup.
      auto it = olderOf_.find(std::string(id));
      if (it == olderOf_.end()) return;
      for (const std::string& older : it->second) stack.push_back(older);
    };
    for (const Candidate& c : list) pushOlder(c.package->id);
    while (!stack.empty()) {
      std::string_view current = stack.back();
      stack.pop_back();
      // Marking an id before expanding it means each id is expanded only once. For example, with
      // candidates X (which supersedes Y), Y (which supersedes Z) and Z, Y and Z are dropped and X
      // is kept.
      if (dropped.insert(current).second) pushOlder(current);
    }
    std::vector<Candidate> kept;
    for (const Candidate& c : list) {
      if (dropped.count(c.package->id) == 0) kept.push_back(c);
    }
    return kept;
  }

  // Returns pointers into the package's own file list, valid as long as the package in packages_.
  std::vector<const RepoFile*> filesOf(const RepoPackage& package) const {
    std::vector<const RepoFile*> files;
    for (const RepoFile& f : package.files) {
      if (includeData_ || endsWith(f.name, ".xml")) files.push_back(&f);
    }
    return files;
  }

  // Sends the ContentNode, marked last, before any file event; then handles files in candidate
  // order, then hosted-elsewhere notices, then the end event. An OrderError from one file skips
  // the remaining files and both the notices and the end event.
  void deliver(const std::vector<Candidate>& selected, const std::string& mt, const std::string& platform) {
    std::vector<_PACKAGEDATA> records;
    for (const Candidate& c : selected) {
      std::vector<const RepoFile*> files = filesOf(*c.package);
      // A package without selected files, such as one hosted elsewhere, gets no record but still
      // counts in the catalogue-read event.
      if (files.empty()) continue;
      std::uint64_t bytes = 0;
      for (const RepoFile* f : files) bytes += f->size;
      // Fields in declaration order: component, update id, size in KB of the selected files,
      // acquired 0, empty status.
      records.push_back({c.package->component, c.package->id, kilobytes(bytes), 0, ""});
    }
    callback_.sendMessage(ContentNode(mt, platform, records), true);
    if (!report_) ensureDownloadPath();
    for (const Candidate& c : selected) {
      for (const RepoFile* file : filesOf(*c.package)) {
        if (report_) {
          callback_.onProgress(updaterepo::isFilePresent(downloadPath_, *file) ? AcquireEvent::kReportFilePresent
                                                                               : AcquireEvent::kReportFileMissing,
                               c.package->id + ":" + file->name, 0);
        } else {
          acquireFile(c, *file);
        }
      }
    }
    for (const Candidate& c : selected) {
      if (!c.package->hostedElsewhere.empty()) {
        callback_.onProgress(AcquireEvent::kHostedElsewhere, c.package->id + ";" + c.package->hostedElsewhere, 0);
      }
    }
    callback_.onProgress(report_ ? AcquireEvent::kReportEnd : AcquireEvent::kDownloadEnd, "", 0);
  }

  void acquireFile(const Candidate& c, const RepoFile& file) {
    std::string item = c.package->id + ":" + file.name;
    callback_.onProgress(AcquireEvent::kFileCompare, item, 0);
    // A file already present in the download directory is not fetched again.
    if (updaterepo::isFilePresent(downloadPath_, file)) {
      callback_.onProgress(AcquireEvent::kFilePresent, item, 0);
      return;
    }
    callback_.onProgress(AcquireEvent::kFileMissing, item, 0);
    std::string whole = std::to_string(kilobytes(file.size));
    callback_.onProgress(AcquireEvent::kTransferStart, item + ":" + whole, 0);
    // Progress texts read "id:file:doneKB:wholeKB", both rounded up to KB; the total the transfer
    // reports is ignored in favour of the catalogue size.
    TransferResult r = c.repo->fetchFile(*c.package, file, downloadPath_, [&](std::uint64_t done, std::uint64_t) {
      callback_.onProgress(AcquireEvent::kTransferProgress,
                           item + ":" + std::to_string(kilobytes(done)) + ":" + whole, 0);
    });
    if (!r.ok()) throw OrderError{resultOfTransfer(r.status), "Cannot download " + file.name + ": " + r.message};
    callback_.onProgress(AcquireEvent::kTransferEnd, "", 0);
    callback_.onProgress(AcquireEvent::kFileDownloaded, item, 0);
  }

  void ensureDownloadPath() {
    try {
      // A failure to create the directory becomes result 2.
      TOSSpecific::CreateDirectories(downloadPath_);
    } catch (const NORXZPK20::TZPKException&) {
      throw OrderError{kAcquireDirectoryFailed, "Cannot create the directory " + downloadPath_};
    }
  }

  AcquireCallbackIfc& callback_;
  std::string downloadPath_;
  bool report_;
  bool includeData_;
  std::unique_ptr<Repository> main_;
  std::unique_ptr<Repository> preview_;
  // A deque, not a vector, because growing it must not move earlier packages.
  std::deque<RepoPackage> packages_;  // every package read, at a fixed address
  // Candidates of each catalogue name, in read order, main area first.
  std::map<std::string, std::vector<Candidate>> catalogues_;
  std::unordered_map<std::string_view, Candidate> index_;  // views of the ids in packages_
  // Older id to the ids that supersede it; the map key stays stable while newestOf walks it.
  std::map<std::string, std::vector<std::string>> supersededBy_;
  // Newer id to the ids it supersedes.
  std::unordered_map<std::string, std::vector<std::string>> olderOf_;
};

}  // namespace

int DownloadManager::startDownload(AcquireCallbackIfc& callback) {
  updaterepo::removeStaleTemporaries(downloadPath_);  // left by a killed run
  AcquisitionRun run(callback, downloadPath_, report_, includeData_);
  try {
    run.open(rootDir_, proxy_, previewUser_, previewPassword_,
             trustFile_.empty() ? TOSSpecific::GetProgramDir() + "/" + updaterepo::kTrustFileName : trustFile_);
  } catch (const OrderError& e) {
    callback.onProgress(AcquireEvent::kError, e.text, e.code);
    return e.code;
  }
  // Update ids take precedence: machine types and operating systems are then ignored.
  if (!fixIds_.empty()) return run.byUpdateIds(fixIds_, latest_);
  // Missing machine types or operating systems return 8 without any event.
  if (machineTypes_.empty() || operatingSystems_.empty()) return kAcquireInvalidCommandLine;
  int result = kAcquireOk;
  bool anySucceeded = false;
  for (const std::string& mt : machineTypes_) {
    for (const auto& [os, arch] : operatingSystems_) {
      result = run.perPlatform(mt, os, arch, latest_);
      if (result == kAcquireOk) anySucceeded = true;
    }
  }
  // Any successful platform makes the whole run 0; otherwise the last platform's result is
  // returned, so results 9 then 3 give 3.
  return anySucceeded ? kAcquireOk : result;
}

}  // namespace ZLTAcquistion
