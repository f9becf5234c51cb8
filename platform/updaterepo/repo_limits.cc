/*
 * Applies the name and text rules of repo_limits.h byte by byte.
 */
#include "platform/updaterepo/repo_limits.h"

namespace updaterepo {

bool isSafeName(const std::string& name) {
  // This refuses ".", ".." and ".hidden" before the character scan.
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  // Also refuses ".." inside a name, such as "a..b".
  if (name.find("..") != std::string::npos) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool hasControlCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool isSafeText(const std::string& text) {
  return text.size() <= kMaxTextLength && !hasControlCharacters(text);
}

}  // namespace updaterepo
