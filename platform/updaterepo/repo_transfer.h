#pragma once
// Transfers over libcurl for the update repository (and the proxy and
// intranet probes built on the same settings). Every handle gets the same
// options, so no transfer picks up proxies from the environment:
//   - CURLOPT_PROXY "" when no proxy is in use (the environment's http_proxy
//     would otherwise be used) and CURLOPT_NOPROXY "" always (no_proxy would
//     otherwise bypass a configured proxy);
//   - proxy user and password set apart (a ":" in either stays intact);
//   - protocols http, https and file; redirects to http and https only;
//   - connect and low-speed time limits, and a total time limit for each
//     request: a fixed one for texts (marker, catalogues, signatures,
//     probes), one scaled to the declared size for files, so a server
//     trickling a few bytes a second cannot hold a run for hours.
// Texts returned here (messages) never hold a password.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef void CURL;

namespace updaterepo {

struct ProxySettings {
  bool use = false;
  std::string host;
  int port = 80;
  std::string user;      // empty: no proxy authentication
  std::string password;
};

struct TransferSettings {
  ProxySettings proxy;
  // HTTP basic authentication toward the server (the preview area); empty:
  // none. Sent over https only: an http request, or a redirect to one, is
  // refused (kBadLocation) while a server user is set (file:// sends it
  // nowhere and is read as it is).
  std::string serverUser;
  std::string serverPassword;
  long connectTimeoutSeconds = 30;
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds is abandoned.
  long lowSpeedBytesPerSecond = 1;
  long lowSpeedSeconds = 60;
  // Total time limit of a text request, in seconds.
  long textTimeLimitSeconds = 600;
  // Total time limit of a file: fileTimeBaseSeconds plus one second for
  // every fileMinBytesPerSecond of its declared size.
  long fileTimeBaseSeconds = 120;
  std::uint64_t fileMinBytesPerSecond = 16 * 1024;
  std::string userAgent = "qlpki";
  // PEM file of trusted certificates for https; empty: the system's store.
  std::string caFile;
};

enum class TransferStatus {
  kOk,
  kNotFound,            // HTTP 404/410, or a missing file:// file
  kUnreachable,         // name resolution, connection or time limit
  kAuthRequired,        // HTTP 401
  kProxyAuthRequired,   // HTTP 407
  kTooLarge,            // more bytes than expected or allowed
  kSizeMismatch,        // fewer bytes than the catalogue says
  kHashMismatch,        // SHA-256 differs from the catalogue
  kWriteFailed,         // the local file cannot be created or written
  kBadLocation,         // a URL of an unsupported scheme, or an unsafe name
  kFailed,              // any other transfer failure
};

struct TransferResult {
  TransferStatus status = TransferStatus::kFailed;
  long httpCode = 0;
  std::uint64_t bytes = 0;
  std::string message;  // why it failed, for logs; "" on success
  bool ok() const { return status == TransferStatus::kOk; }
};

// Bytes received so far and the expected total. Called at most every 250 ms
// while a file arrives, and once when it is complete.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// One reusable libcurl handle (connections are kept between transfers).
// Not for use from two threads at once.
class Transfer {
 public:
  explicit Transfer(TransferSettings settings);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  const TransferSettings& settings() const { return settings_; }

  // The whole body of `url` into `body`; kTooLarge beyond maxBytes.
  TransferResult fetchToMemory(const std::string& url, std::size_t maxBytes, std::string& body);

  // Fetches `url` into dir/name: the bytes go to a new temporary file in
  // `dir` (opened O_CREAT|O_EXCL|O_NOFOLLOW), the transfer is aborted as
  // soon as it exceeds expectedSize, and only a file of exactly expectedSize
  // bytes whose SHA-256 equals expectedSha256 is renamed to `name`. On any
  // failure the temporary file is removed and dir/name is left as it was.
  // `name` must be a safe name (repo_limits.h).
  TransferResult fetchToFile(const std::string& url, const std::string& dir, const std::string& name,
                             std::uint64_t expectedSize, const std::string& expectedSha256,
                             const ProgressFn& progress = nullptr);

 private:
  TransferSettings settings_;
  CURL* handle_;
};

// The total time limit of a file of `size` bytes, in milliseconds.
long fileTimeLimitMilliseconds(const TransferSettings& settings, std::uint64_t size);

// A temporary file that fetchToFile left behind when its process was killed
// is removed by the next run: this removes, in `dir`, every regular file of
// the effective user named as fetchToFile names its temporary files that has
// not been written for kStaleTemporaryAge (a transfer in progress writes at
// least every low-speed period). The number removed.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};
int removeStaleTemporaries(const std::string& dir);

// Sets the common options of the header comment on a handle, the text time
// limit among them (libcurl's global state is initialised once per process
// on first use).
void applyTransferOptions(CURL* handle, const TransferSettings& settings);

// Creates an easy handle after initialising libcurl once; nullptr on failure.
CURL* newCurlHandle();

// A location as a URL: http://, https:// and file:// URLs stay as they
// are; any other text is a local path, made absolute against `baseDir` and
// percent-encoded into a file:// URL. A trailing "/" is removed.
std::string locationToUrl(const std::string& location, const std::string& baseDir);

// The status of a finished libcurl call (its CURLcode) with the HTTP code.
TransferStatus classifyCurlResult(int curlCode, long httpCode);

}  // namespace updaterepo
