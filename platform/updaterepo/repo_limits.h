#pragma once
// Bounds and name rules for everything read from an update repository. A
// repository is outside input: every id, file name and text is checked here
// before it reaches a path, a console or a result file.

#include <cstdint>
#include <string>

namespace updaterepo {

inline constexpr std::size_t kMaxNameLength = 128;          // package ids, file names
inline constexpr std::size_t kMaxTextLength = 1024;         // component, version, notices, URLs
inline constexpr std::size_t kMaxLineLength = 8192;         // one catalogue line
inline constexpr std::size_t kMaxMarkerBytes = 64 * 1024;   // repository.txt
inline constexpr std::size_t kMaxCatalogueBytes = 256u * 1024 * 1024;
inline constexpr std::size_t kMaxSupersedeBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxFilesPerPackage = 256;
inline constexpr std::size_t kMaxListItems = 256;           // machine types, OS ids, supersedes
inline constexpr std::uint64_t kMaxFileSize = 64ull * 1024 * 1024 * 1024;  // 64 GiB

// True for a package id or file name that is safe as one path component:
// 1 to kMaxNameLength characters of [A-Za-z0-9._+-], not beginning with "."
// (so neither "." nor ".." nor hidden files), holding no "..".
bool isSafeName(const std::string& name);

// True when `text` holds a byte below 0x20 or 0x7f (line ends and tabs included).
bool hasControlCharacters(const std::string& text);

// True for a text field: at most kMaxTextLength bytes, no control characters.
bool isSafeText(const std::string& text);

}  // namespace updaterepo
