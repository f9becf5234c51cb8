/*
 * Sends a file either to a local directory or to a URL, chosen only by whether the destination
 * contains "://". A copy goes through TOSSpecific::CopyFile. An upload reads the whole file into
 * memory and streams it to libcurl through ReadUpload. Both fill a TTransferResult whose target is
 * set even on failure, with a message on failure. libcurl's global setup runs once per process,
 * before the first upload.
 */
#include "platform/zpkcimdata/transfer.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// With no slash the whole path is the name. A path ending in '/' gives an empty name.
std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TTransferResult CopyToDirectory(const std::string& file, const std::string& dir) {
  TTransferResult result;
  // The target is computed before the directory check, so a failure still reports the path the
  // file was meant to reach.
  result.target = TOSSpecific::RelocateRelativePath(dir, BaseName(file));
  if (!TOSSpecific::DirExists(dir)) {
    result.message = "the destination directory " + dir + " does not exist";
    return result;
  }
  try {
    // Streamed through a new temporary file (never a planted link) with an
    // explicit mode; a copy onto the file itself leaves it as it is.
    TOSSpecific::CopyFile(file, result.target, 0644);
    result.ok = true;
  } catch (const TZPKException& e) {
    result.message = e.what();
  }
  return result;
}

// A read cursor over the file's bytes. `data` points to a local string of UploadToURL that
// outlives the transfer.
struct TUpload {
  const std::string* data;
  size_t offset = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  // Once offset reaches the end this returns 0, which libcurl takes as the end of the upload.
  size_t n = std::min(size * count, upload->data->size() - upload->offset);
  std::memcpy(buffer, upload->data->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// The response body is swallowed, since libcurl would otherwise write it to stdout.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

TTransferResult UploadToURL(const std::string& file, const std::string& url) {
  static std::once_flag once;
  // curl_global_init must not run concurrently with other libcurl calls, so call_once makes the
  // first upload run it exactly once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  TTransferResult result;
  const std::string target = URLOfFileIn(url, BaseName(file));
  // Only the report gets the masked URL; the request uses the unmasked one.
  result.target = MaskURLCredentials(target);

  std::string data;
  try {
    data = TOSSpecific::CaptureFileLoader(file, false);
  } catch (const TZPKException& e) {
    result.message = e.what();
    return result;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.message = "libcurl could not start";
    return result;
  }
  TUpload upload{&data};
  char error[CURL_ERROR_SIZE] = {};
  // An empty "Expect:" header stops libcurl from waiting for a 100-continue answer before an HTTP
  // PUT body.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  // Any scheme outside this list makes curl_easy_perform fail.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,file");
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // With this option, an HTTP status of 400 or more becomes a curl error and lands in the error
  // buffer.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Timeouts are then handled without signals, which matters when uploads run off the main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls below 1 byte/s for a minute is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // The status is read before cleanup frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    result.message = error[0] != '\0' ? error : curl_easy_strerror(code);
  } else if (target.rfind("http", 0) == 0 && (status < 200 || status > 299)) {
    result.message = "the server answered " + std::to_string(status);
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace

std::string URLOfFileIn(const std::string& folderURL, const std::string& name) {
  // The path ends where a query or a fragment begins, after the authority.
  size_t scheme = folderURL.find("://");
  size_t pathStart = scheme == std::string::npos ? 0 : folderURL.find('/', scheme + 3);
  size_t pathEnd = folderURL.find_first_of("?#", pathStart == std::string::npos ? scheme + 3 : pathStart);
  if (pathEnd == std::string::npos) pathEnd = folderURL.size();
  std::string path = folderURL.substr(0, pathEnd);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name + folderURL.substr(pathEnd);
}

TTransferResult TransferFile(const std::string& file, const std::string& destination) {
  // Any destination containing "://", even a local-looking path, goes to libcurl.
  if (destination.find("://") != std::string::npos) return UploadToURL(file, destination);
  return CopyToDirectory(file, destination);
}

}  // namespace NORXZPK20
