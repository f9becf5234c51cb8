/*
 * Fetches an I/O image for the simulated chassis with libcurl. fetchImage first rejects any URL
 * whose host is not loopback. It then runs one bounded transfer into `content` through takeData
 * and a Sink, and maps libcurl's result to a chassis status with statusOfCurl.
 */
#include "platform/qlcv/testing/image_fetch.h"

#include <curl/curl.h>

#include <memory>

#include "platform/qlcv/cv_protocol.h"
#include "platform/qlcv/cv_status.h"

namespace qlcv {
namespace {

// tooLarge records that takeData stopped the transfer, so fetchImage can tell the size limit apart
// from other failures.
struct Sink {
  std::string* content;
  bool tooLarge = false;
};

size_t takeData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // Returning fewer bytes than given makes libcurl end the transfer with a write error. With 10
  // bytes left below kMaxImageBytes, a 16-byte chunk is refused whole.
  if (sink->content->size() + size * count > kMaxImageBytes) {
    sink->tooLarge = true;
    return 0;
  }
  sink->content->append(data, size * count);
  return size * count;
}

// A URL libcurl cannot parse counts as not loopback. libcurl returns an IPv6 host in brackets,
// hence "[::1]".
bool isLoopbackHost(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return false;
  }
  std::string name = host;
  curl_free(host);
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// Unreachable or silent servers map to kImageServerNotFound and refusals to the FTP statuses.
// Missing files map to kIoImageNotFound, and anything else to kIoGeneralFailure.
int statusOfCurl(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      return kImageServerNotFound;
    case CURLE_LOGIN_DENIED:
      return kFtpLoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED:
      return kFtpAccessDenied;
    case CURLE_TFTP_NOTFOUND:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_TFTP_PERM:
      return kIoImageNotFound;
    default:
      return kIoGeneralFailure;
  }
}

}  // namespace

int fetchImage(const std::string& url, std::string& content, std::string& error) {
  // The function-local static runs curl_global_init once, on the first call.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
  content.clear();
  if (!isLoopbackHost(url)) {
    error = "image servers are reached on the loopback only";
    return kImageServerNotFound;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    error = "cannot start a transfer";
    return kIoGeneralFailure;
  }
  Sink sink{&content};
  char message[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Only tftp and ftp are allowed. NOSIGNAL keeps libcurl from using signals for its timeouts, and
  // both the connect and the whole transfer get 5 seconds.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "tftp,ftp");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, takeData);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
  CURLcode code = curl_easy_perform(curl.get());
  // This is checked before the result code, since the stop in takeData also makes the transfer
  // fail.
  if (sink.tooLarge) {
    error = "the image is too large";
    return kIoImageInvalid;
  }
  // On failure `content` may still hold the bytes received before it.
  if (code != CURLE_OK) {
    // libcurl's message names host and file, never the password.
    error = std::string(curl_easy_strerror(code)) + (message[0] ? std::string(": ") + message : "");
    return statusOfCurl(code);
  }
  return kOk;
}

}  // namespace qlcv
