/*
 * Implements two network probes over libcurl easy handles. Each one gets its handle and common
 * options from updaterepo and stops after one request without redirects. The request is limited to
 * twice the connect timeout, and the handle is always cleaned up before the result is returned.
 * testProxy sends a GET and reports the HTTP status, whether it came from the proxy or through it.
 * probeServerCertificate sends a verified HTTPS HEAD request and reads the server certificate's
 * issuer and subject entries from inside a header callback, while the TLS session is still open.
 */
#include "platform/inetprobe/inet_probe.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace inetprobe {

namespace {

// Returning the full byte count tells libcurl the body was consumed; any other count would abort
// the transfer.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

std::vector<std::string> nameValues(X509_NAME* name) {
  std::vector<std::string> values;
  if (name == nullptr) return values;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    // When the conversion yields nothing or fails, an empty string keeps each value at the
    // position of its entry.
    values.emplace_back(length > 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)) : "");
    OPENSSL_free(utf8);
  }
  return values;
}

// Passed as the header callback's user data: the handle is used to query the TLS session, names
// receives the values, and captured makes only the first header call do the work.
struct CertificateCapture {
  CURL* handle;
  CertificateNames* names;
  bool captured = false;
};

// The first header line arrives on the verified connection: the server's
// certificate is read there, while libcurl's TLS session is alive.
size_t captureCertificate(char*, size_t size, size_t count, void* user) {
  auto* capture = static_cast<CertificateCapture*>(user);
  if (!capture->captured) {
    capture->captured = true;
    struct curl_tlssessioninfo* info = nullptr;
    // The SSL pointer is only usable with the OpenSSL backend; with any other backend the names
    // stay empty and the caller reports that the certificate could not be read.
    if (curl_easy_getinfo(capture->handle, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info != nullptr &&
        info->backend == CURLSSLBACKEND_OPENSSL && info->internals != nullptr) {
      // The get1 call takes its own reference to the certificate, which X509_free releases after
      // the names are copied.
      X509* cert = SSL_get1_peer_certificate(static_cast<SSL*>(info->internals));
      if (cert != nullptr) {
        capture->names->issuer = nameValues(X509_get_issuer_name(cert));
        capture->names->subject = nameValues(X509_get_subject_name(cert));
        X509_free(cert);
      }
    }
  }
  // Headers are always accepted in full so that the transfer goes on.
  return size * count;
}

}  // namespace

ProxyTestResult testProxy(const updaterepo::TransferSettings& settings, const std::string& url) {
  ProxyTestResult result;
  CURL* handle = updaterepo::newCurlHandle();
  if (handle == nullptr) {
    result.error = "libcurl cannot create a handle";
    return result;
  }
  updaterepo::applyTransferOptions(handle, settings);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Without redirects, the status is the one from the first answer; a 3xx response is reported as
  // it stands.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardBody);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  // This is a limit on the whole transfer, e.g. 10 s for a 5 s connect timeout.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, settings.connectTimeoutSeconds * 2);
  CURLcode code = curl_easy_perform(handle);
  long status = 0, connectStatus = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  // When the proxy refuses the CONNECT tunnel, the 407 appears only as the connect code, so it is
  // copied into the status and the result counts as answered.
  if (connectStatus == 407) status = 407;
  // Any status counts as an answer, even when curl_easy_perform itself returned an error code.
  if (status > 0) {
    result.answered = true;
    result.status = status;
  } else {
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  }
  curl_easy_cleanup(handle);
  return result;
}

CertificateNames probeServerCertificate(const updaterepo::TransferSettings& settings, const std::string& url) {
  CertificateNames names;
  // The rfind call with position 0 tests for the prefix only.
  if (url.rfind("https://", 0) != 0) {
    names.error = "not an https URL";
    return names;
  }
  CURL* handle = updaterepo::newCurlHandle();
  if (handle == nullptr) {
    names.error = "libcurl cannot create a handle";
    return names;
  }
  updaterepo::applyTransferOptions(handle, settings);
  CertificateCapture capture{handle, &names};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // NOBODY turns the request into a HEAD, and PROTOCOLS_STR limits it to https.
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // Peer verification and level-2 host checking make an unverified chain or a name mismatch fail
  // the perform call.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, captureCertificate);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &capture);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, settings.connectTimeoutSeconds * 2);
  CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    // Names captured before the failure are discarded, so a failed probe never returns certificate
    // values.
    names = CertificateNames{};
    names.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  } else if (!capture.captured || names.issuer.empty()) {
    names.error = "the server certificate could not be read";
  } else {
    names.ok = true;
  }
  curl_easy_cleanup(handle);
  return names;
}

}  // namespace inetprobe
