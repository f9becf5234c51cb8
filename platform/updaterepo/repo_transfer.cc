/*
 * Wraps one reusable libcurl easy handle for fetching repository texts into memory and repository
 * files into place. The constructor applies the shared options once. Each fetch then sets the URL,
 * an error buffer and a write callback, performs the request, and turns the outcome into a
 * TransferResult through finish and classifyCurlResult. fetchToMemory collects the body into a
 * string through MemorySink, capped at a byte limit. fetchToFile streams through FileSink into a
 * staged temporary file, hashing as it writes, and renames the file only when both its size and
 * its SHA-256 match. Temporary names follow a fixed pattern so that removeStaleTemporaries can
 * delete leftovers later.
 */
#include "platform/updaterepo/repo_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/text/text.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_limits.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/staged_file.h"

namespace updaterepo {

namespace {

// Receive buffer size requested for file transfers only; larger chunks mean fewer calls to
// writeToFile.
constexpr long kFileBufferSize = 512 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// call_once makes sure curl_global_init runs exactly once per process, even when several threads
// create handles at the same time.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Holds the target string, its byte cap, the handle used to ask for Content-Length, a flag so that
// the reservation happens on the first chunk only, and tooLarge for the caller.
struct MemorySink {
  std::string* body;
  std::size_t limit;
  CURL* handle;
  bool sized = false;
  bool tooLarge = false;
};

// Returning a count other than n makes libcurl abort with a write error. Because tooLarge is set
// first, the caller can report kTooLarge instead of that error. For example, with a limit of 100,
// a body of 90 bytes and a chunk of 20, the total is 110 > 100, so nothing is appended and the
// transfer stops.
size_t writeToMemory(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  if (!sink->sized) {
    // A body of known length (up to the limit) is held in one block from the
    // start instead of being copied each time it doubles: a catalogue of
    // tens of megabytes was copied about twice over.
    sink->sized = true;
    curl_off_t length = -1;
    // An unknown length (-1) or a length of 0 reserves nothing. The reservation is capped at the
    // limit, so an inflated Content-Length cannot reserve more than the limit.
    if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      sink->body->reserve(std::min(static_cast<std::size_t>(length), sink->limit));
    }
  }
  sink->body->append(data, n);
  return n;
}

// Large files are hashed on a thread of their own, overlapping the transfer;
// for small ones starting that thread costs more than the hash itself.
constexpr std::uint64_t kBackgroundHashFrom = 8ull * 1024 * 1024;

// Exactly one of the two optionals is ever set. A size of 8 MiB or more selects BackgroundHasher,
// anything smaller selects the inline Hasher, and update and hex dispatch to whichever was chosen.
class DownloadHasher {
 public:
  explicit DownloadHasher(std::uint64_t expectedSize) {
    if (expectedSize >= kBackgroundHashFrom) {
      background_.emplace(Hasher::Algorithm::kSha256);
    } else {
      inline_.emplace(Hasher::Algorithm::kSha256);
    }
  }
  void update(const void* data, std::size_t size) {
    if (background_) {
      background_->update(data, size);
    } else {
      inline_->update(data, size);
    }
  }
  std::string hex() { return background_ ? background_->hex() : inline_->hex(); }

 private:
  std::optional<Hasher> inline_;
  std::optional<BackgroundHasher> background_;
};

// `limit` is the expected size, so one byte beyond it aborts the transfer. `progress` may point at
// an empty function. `reported` lets fetchToFile tell whether a final progress call is still owed.
struct FileSink {
  explicit FileSink(std::uint64_t expectedSize) : hasher(expectedSize) {}
  NORXZPK20::TStagedFile* file = nullptr;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
  DownloadHasher hasher;
  bool tooLarge = false;
  int writeError = 0;
  const ProgressFn* progress = nullptr;
  // A default time point, so the first chunk is normally reported at once.
  std::chrono::steady_clock::time_point lastProgress{};
  std::uint64_t reported = 0;  // bytes of the last progress call
};

// The limit is checked before anything is written, and only bytes that were appended successfully
// are hashed and counted. This keeps `written` and the hash describing exactly the file's content.
// An Append error is kept for the caller's message, and returning 0 aborts the transfer.
size_t writeToFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  size_t n = size * count;
  // For example, with an expected size of 1000, 990 bytes already written and a 16-byte chunk,
  // 1006 > 1000, so none of the chunk is written.
  if (sink->written + n > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  if (int error = sink->file->Append(std::string_view(data, n)); error != 0) {
    sink->writeError = error;
    return 0;
  }
  sink->hasher.update(data, n);
  sink->written += n;
  if (sink->progress != nullptr && *sink->progress) {
    auto now = std::chrono::steady_clock::now();
    if (now - sink->lastProgress >= kProgressInterval) {
      sink->lastProgress = now;
      sink->reported = sink->written;
      (*sink->progress)(sink->written, sink->limit);
    }
  }
  return n;
}

constexpr char kTempPrefix[] = ".tmp-";
constexpr size_t kTempSuffixLength = 16;

// The temporary name of a download: ".tmp-" + name + "." + 16 hexadecimal
// digits, beside the file it becomes, hidden from the listings of the
// directory.
std::string temporaryNameOf(const std::string& path, const std::string& random) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, which leaves an empty directory
  // part. For example, "dir/a.zip" with the random part "0123456789abcdef" becomes
  // "dir/.tmp-a.zip.0123456789abcdef".
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + kTempPrefix + path.substr(slash + 1) + "." + random;
}

// A name temporaryNameOf makes.
bool isTempFileName(const std::string& name) {
  // sizeof counts the terminating NUL, hence the -1. A match needs the prefix, at least one name
  // character, the dot and exactly 16 lowercase hexadecimal digits at the end: at least 23
  // characters.
  const size_t prefix = sizeof kTempPrefix - 1;
  if (name.size() < prefix + 2 + kTempSuffixLength || name.compare(0, prefix, kTempPrefix) != 0) return false;
  const size_t dot = name.size() - kTempSuffixLength - 1;
  return name[dot] == '.' && name.find_first_not_of("0123456789abcdef", dot + 1) == std::string::npos;
}

std::string curlMessage(CURLcode code, const char* detail) {
  // Prefers the detailed text libcurl wrote into the error buffer and falls back to the generic
  // text of the code. Trailing CR and LF characters are trimmed.
  return NORXZPK20::TrimRight(detail != nullptr && detail[0] != '\0' ? detail : curl_easy_strerror(code), "\r\n");
}

// CURLINFO_HTTP_CONNECTCODE is the proxy's reply to CONNECT. A 407 there is copied into httpCode,
// so the result is classified as kProxyAuthRequired even when there is no final response code. A
// message is built only on failure, with the HTTP code appended from 400 up.
TransferResult finish(CURL* handle, CURLcode code, const char* errorBuffer) {
  TransferResult result;
  long httpCode = 0, connectCode = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (connectCode == 407) httpCode = 407;
  result.httpCode = httpCode;
  result.status = classifyCurlResult(code, httpCode);
  if (!result.ok()) {
    result.message = curlMessage(code, errorBuffer);
    if (httpCode >= 400) result.message += " (HTTP " + std::to_string(httpCode) + ")";
  }
  return result;
}

bool hasScheme(const std::string& location, const char* scheme) {
  // rfind starting at position 0 can only match at the start, so this is a case-sensitive prefix
  // test.
  return location.rfind(scheme, 0) == 0;
}

}  // namespace

// Returns 0 when the directory cannot be listed, and an empty `dir` means the current directory.
// Only regular files owned by the effective user with the temporary-name pattern qualify. Age is
// measured from the modification time, and only successful unlinks are counted.
int removeStaleTemporaries(const std::string& dir) {
  NORXZPK20::TOSEnv* os = NORXZPK20::GetOSEnv();
  const std::string base = dir.empty() ? "." : dir;
  std::vector<std::string> names;
  if (os->ListDir(base, names) != 0) return 0;
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  for (const std::string& name : names) {
    if (!isTempFileName(name)) continue;
    const std::string path = base + "/" + name;
    NORXZPK20::TFileInfo info;
    if (os->Stat(path, false, info) != 0 || info.type != NORXZPK20::TFileInfo::Type::kFile ||
        info.owner != NORXZPK20::GetEffectiveUserId()) {
      continue;
    }
    const auto written = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(info.modifiedSeconds));
    if (now - written < kStaleTemporaryAge) continue;
    if (os->Unlink(path) == 0) ++removed;
  }
  return removed;
}

CURL* newCurlHandle() {
  initialiseCurl();
  return curl_easy_init();
}

void applyTransferOptions(CURL* handle, const TransferSettings& s) {
  // No signals are used for timeouts, which matters in a program with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  if (s.proxy.use && !s.proxy.host.empty()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, s.proxy.host.c_str());
    // curl_easy_setopt is variadic and expects a long for numeric options, hence the casts of int
    // and enum values here.
    curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(s.proxy.port));
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!s.proxy.user.empty()) {
      curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, s.proxy.user.c_str());
      curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, s.proxy.password.c_str());
      curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
  } else {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
  }
  if (!s.serverUser.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, s.serverUser.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, s.serverPassword.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // With a server user set, redirects may only lead to https. refuseCredentialsInTheClear checks
  // just the first URL, so this is what keeps a redirect from carrying the password in the clear.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, s.serverUser.empty() ? "http,https" : "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, s.connectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, s.lowSpeedBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, s.lowSpeedSeconds);
  // Applied here as the default; fetchToFile replaces it with a size-scaled limit. Because the
  // handle keeps the last value it was given, fetchToMemory sets it again. The max with 1 keeps a
  // zero or negative setting from becoming libcurl's 0, which means no limit.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, s.textTimeLimitSeconds) * 1000L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, s.userAgent.c_str());
  // An empty caFile leaves libcurl's default certificate store in place.
  if (!s.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, s.caFile.c_str());
}

// Worked example with the defaults: base 120 s, rate 16384 B/s and 16 MiB declared give 120 + 1024
// = 1144 s, or 1,144,000 ms. The clamp of 2,000,000 s gives 2,000,000,000 ms, which still fits a
// 32-bit long. A rate of 0 is raised to 1 so the division is defined.
long fileTimeLimitMilliseconds(const TransferSettings& s, std::uint64_t size) {
  // At most about 24 days, the range libcurl takes as a long of milliseconds.
  constexpr std::uint64_t kMaxSeconds = 2000000;
  std::uint64_t rate = std::max<std::uint64_t>(1, s.fileMinBytesPerSecond);
  std::uint64_t seconds = static_cast<std::uint64_t>(std::max(1L, s.fileTimeBaseSeconds)) + size / rate;
  return static_cast<long>(std::min(seconds, kMaxSeconds) * 1000);
}

// The 407 and 401 checks come first because with CURLOPT_FAILONERROR those replies arrive as
// CURLE_HTTP_RETURNED_ERROR. CURLE_OK together with a code of 400 or more happens only on handles
// without that option.
TransferStatus classifyCurlResult(int curlCode, long httpCode) {
  auto code = static_cast<CURLcode>(curlCode);
  if (httpCode == 407) return TransferStatus::kProxyAuthRequired;
  if (httpCode == 401) return TransferStatus::kAuthRequired;
  if (code == CURLE_OK) return httpCode >= 400 ? TransferStatus::kFailed : TransferStatus::kOk;
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
      return httpCode == 404 || httpCode == 410 ? TransferStatus::kNotFound : TransferStatus::kFailed;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND: return TransferStatus::kNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: return TransferStatus::kUnreachable;
    case CURLE_FILESIZE_EXCEEDED: return TransferStatus::kTooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return TransferStatus::kBadLocation;
    default: return TransferStatus::kFailed;
  }
}

// The handle is created in the initialiser list, and the constructor throws before any option is
// applied when creation fails. CURLOPT_FAILONERROR turns HTTP 400 and above into a transfer error,
// so error pages never reach a sink.
Transfer::Transfer(TransferSettings settings) : settings_(std::move(settings)), handle_(newCurlHandle()) {
  if (handle_ == nullptr) throw std::runtime_error("libcurl cannot create a handle");
  applyTransferOptions(handle_, settings_);
  curl_easy_setopt(handle_, CURLOPT_FAILONERROR, 1L);
}

Transfer::~Transfer() { curl_easy_cleanup(handle_); }

// A password for the server travels in the clear over anything but https
// (a file:// location sends it nowhere).
static std::optional<TransferResult> refuseCredentialsInTheClear(const TransferSettings& settings, const std::string& url) {
  if (settings.serverUser.empty() || url.rfind("https://", 0) == 0 || url.rfind("file://", 0) == 0) return std::nullopt;
  TransferResult refused;
  refused.status = TransferStatus::kBadLocation;
  refused.message = "the preview password is sent only over https, not to " + url.substr(0, url.find("://") + 3) + "...";
  return refused;
}

TransferResult Transfer::fetchToMemory(const std::string& url, std::size_t maxBytes, std::string& body) {
  // Cleared first so that a refused request also leaves `body` empty.
  body.clear();
  if (auto refused = refuseCredentialsInTheClear(settings_, url)) return *refused;
  // The sink lives on this stack frame, and the handle uses it through WRITEDATA only during
  // curl_easy_perform.
  MemorySink sink{&body, maxBytes, handle_};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, writeToMemory);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &sink);
  // This lets libcurl refuse early when the announced size is above maxBytes
  // (CURLE_FILESIZE_EXCEEDED becomes kTooLarge). The callback's own check catches bodies with no
  // length or a false one.
  curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, std::max(1L, settings_.textTimeLimitSeconds) * 1000L);
  CURLcode code = curl_easy_perform(handle_);
  // Detached so that the handle never keeps a pointer to this local array after the function
  // returns.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
  TransferResult result = finish(handle_, code, errorBuffer);
  result.bytes = body.size();
  // Replaces the generic write error that the aborted callback caused with the real reason.
  if (sink.tooLarge) {
    result.status = TransferStatus::kTooLarge;
    result.message = "more than " + std::to_string(maxBytes) + " bytes";
  }
  // A partial body is discarded on every failure, so the caller never mistakes it for a result.
  if (!result.ok()) body.clear();
  return result;
}

TransferResult Transfer::fetchToFile(const std::string& url, const std::string& dir, const std::string& name,
                                     std::uint64_t expectedSize, const std::string& expectedSha256,
                                     const ProgressFn& progress) {
  if (auto refused = refuseCredentialsInTheClear(settings_, url)) return *refused;
  TransferResult result;
  // Checked before anything is created in `dir`.
  if (!isSafeName(name)) {
    result.status = TransferStatus::kBadLocation;
    result.message = "unsafe file name";
    return result;
  }
  FileSink sink(expectedSize);
  NORXZPK20::TStagedFile staged;  // removed again unless committed
  NORXZPK20::TStagedOptions options;
  options.exactMode = false;  // as any new file of the run
  // The temporary name comes from temporaryNameOf, so isTempFileName recognises leftovers for
  // removeStaleTemporaries.
  options.temporaryName = temporaryNameOf;
  if (int error = staged.Create(dir + "/" + name, options); error != 0) {
    result.status = TransferStatus::kWriteFailed;
    result.message = "cannot create a file in " + dir + ": " + std::strerror(error);
    return result;
  }
  sink.file = &staged;
  sink.limit = expectedSize;
  sink.progress = &progress;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, writeToFile);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kFileBufferSize);
  // 0 would mean "no limit"; an empty file must still refuse a body.
  curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(expectedSize == 0 ? 1 : expectedSize));
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, fileTimeLimitMilliseconds(settings_, expectedSize));
  CURLcode code = curl_easy_perform(handle_);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
  result = finish(handle_, code, errorBuffer);
  result.bytes = sink.written;
  // Finish runs in every case. Its error replaces only a successful result, so an earlier transfer
  // failure stays the reported cause.
  if (int error = staged.Finish(false); error != 0 && result.ok()) {
    result.status = TransferStatus::kWriteFailed;
    result.message = std::string("cannot write ") + name + ": " + std::strerror(error);
  }
  // Order of precedence: oversize, then a local write error (both replace libcurl's write error),
  // then a short body, then the hash. The hash is compared only once the size matches, and as
  // exact text. For example, expecting 1000 bytes and receiving 900 with libcurl reporting OK
  // gives kSizeMismatch.
  if (sink.tooLarge) {
    result.status = TransferStatus::kTooLarge;
    result.message = name + " is larger than " + std::to_string(expectedSize) + " bytes";
  } else if (sink.writeError != 0) {
    result.status = TransferStatus::kWriteFailed;
    result.message = std::string("cannot write ") + name + ": " + std::strerror(sink.writeError);
  } else if (result.ok() && sink.written != expectedSize) {
    result.status = TransferStatus::kSizeMismatch;
    result.message = name + " has " + std::to_string(sink.written) + " bytes, expected " +
                     std::to_string(expectedSize);
  } else if (result.ok() && sink.hasher.hex() != expectedSha256) {
    result.status = TransferStatus::kHashMismatch;
    result.message = name + " does not match its SHA-256";
  }
  // The file is renamed only when every check has passed; a failed rename becomes kWriteFailed.
  if (int error = result.ok() ? staged.Commit(false) : 0; error != 0) {
    result.status = TransferStatus::kWriteFailed;
    result.message = "cannot rename to " + name + ": " + std::strerror(error);
  }
  if (!result.ok()) return result;  // the temporary file goes with `staged`
  // A final call is made when the last periodic report missed some bytes (800 reported of 1000
  // gives a call with 1000, 1000). It is also made for an empty file, where the callback may never
  // run, giving a call with 0, 0.
  if (progress && (sink.reported != sink.written || sink.written == 0)) progress(sink.written, expectedSize);
  return result;
}

std::string locationToUrl(const std::string& location, const std::string& baseDir) {
  std::string url;
  if (hasScheme(location, "http://") || hasScheme(location, "https://") || hasScheme(location, "file://")) {
    url = location;
  } else {
    std::string path = !location.empty() && location[0] == '/' ? location : baseDir + "/" + location;
    url = "file://";
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char c : path) {
      bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                  c == '-' || c == '_' || c == '.' || c == '~';
      if (keep) {
        url += static_cast<char>(c);
      } else {
        url += '%';
        // The high nibble comes first, then the low one. Iterating over unsigned char keeps bytes
        // from 0x80 up, such as 0xC3, as %C3 without sign extension.
        url += digits[c >> 4];
        url += digits[c & 15];
      }
    }
  }
  std::size_t schemeEnd = url.find("://") + 3;
  while (url.size() > schemeEnd + 1 && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace updaterepo
