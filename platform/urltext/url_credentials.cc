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

}  // namespace urltext
