#pragma once
// The system registry of this build: a text file of keys and string values,
// read-only for the programs. Its path is the setting QLPKI_REGISTRY_FILE
// (environment), else kDefaultRegistryFile. The file holds key sections and
// value lines; key paths and value names compare without regard to case:
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product]
//   InstallDir=/opt/vendor/product/
//
// A value runs from after the first "=" to the end of the line (one trailing
// "\r" dropped), blanks included. The file is read at every Open, so a
// changed file is seen by the next caller.

#include <map>
#include <optional>
#include <string>

namespace registry {

inline constexpr const char* kRegistryFileSetting = "QLPKI_REGISTRY_FILE";
inline constexpr const char* kDefaultRegistryFile = "/etc/qlpki/registry";

// The path of the registry file now in force.
std::string RegistryFile();

class TRegistryKey {
 public:
  // The key `path` (e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Vendor"), or none when
  // the file or the key is missing.
  static std::optional<TRegistryKey> Open(const std::string& path);

  // The data of a string value as the registry hands it out: its text
  // followed by one terminating NUL, so Size is the text length + 1.
  // None when the key has no such value.
  std::optional<size_t> QueryValueSize(const std::string& name) const;
  std::optional<std::string> QueryValue(const std::string& name) const;

 private:
  explicit TRegistryKey(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::map<std::string, std::string> values_;  // lower-cased name -> text
};

}  // namespace registry
