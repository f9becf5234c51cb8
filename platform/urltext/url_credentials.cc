#include "platform/urltext/url_credentials.h"

namespace urltext {

std::string MaskURLCredentials(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t userStart = scheme + 3;
  size_t colon = url.find_first_of(":/@", userStart);
  if (colon == std::string::npos || url[colon] != ':') return url;
  // A password may hold "/" and "@" of its own: everything up to the last
  // "@" goes. That may hide a part of a path too, never a part of a password.
  size_t at = url.rfind('@');
  if (at == std::string::npos || at < colon) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

URLWithoutCredentials SplitURLCredentials(const std::string& url) {
  URLWithoutCredentials parts;
  parts.url = url;
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return parts;
  size_t userStart = scheme + 3;
  size_t at = url.rfind('@');
  if (at == std::string::npos || at < userStart) return parts;
  size_t colon = url.find(':', userStart);
  // "user@host" (no password), or a user and a password.
  size_t slash = url.find('/', userStart);
  if (colon == std::string::npos || colon > at) {
    if (slash != std::string::npos && slash < at) return parts;  // an "@" of the path, not of a user
    parts.user = url.substr(userStart, at - userStart);
  } else {
    if (slash != std::string::npos && slash < colon) return parts;
    parts.user = url.substr(userStart, colon - userStart);
    parts.password = url.substr(colon + 1, at - colon - 1);
  }
  parts.url = url.substr(0, userStart) + url.substr(at + 1);
  parts.hadCredentials = true;
  return parts;
}

}  // namespace urltext
