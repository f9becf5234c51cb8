#include "platform/registry/registry.h"

#include <algorithm>
#include <cctype>

#include "platform/zpkos/os_specific.h"
#include "platform/text/text.h"
#include "platform/zpkos/zpk_exception.h"

namespace registry {

namespace {

using NORXZPK20::TOSSpecific;

std::string Lower(const std::string& text) { return NORXZPK20::ToLowerAscii(text); }

std::string TrimBlanks(const std::string& text) { return NORXZPK20::Trim(text, " \t"); }

}  // namespace

std::string RegistryFile() {
  std::optional<std::string> setting = TOSSpecific::GetEnv(kRegistryFileSetting);
  return setting && !setting->empty() ? *setting : kDefaultRegistryFile;
}

std::optional<TRegistryKey> TRegistryKey::Open(const std::string& path) {
  std::string content;
  try {
    content = TOSSpecific::CaptureFileLoader(RegistryFile(), false);
  } catch (const NORXZPK20::TZPKException&) {
    return std::nullopt;  // no registry file: no key can be opened
  }
  const std::string wanted = Lower(TrimBlanks(path));
  bool inKey = false;
  bool found = false;
  std::map<std::string, std::string> values;
  for (const std::string& line : NORXZPK20::SplitLines(content)) {
    std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      inKey = Lower(TrimBlanks(trimmed.substr(1, trimmed.size() - 2))) == wanted;
      found = found || inKey;
      continue;
    }
    size_t eq = line.find('=');
    if (!inKey || eq == std::string::npos) continue;
    // The first value of a name counts, as a key cannot hold a name twice.
    values.emplace(Lower(TrimBlanks(line.substr(0, eq))), line.substr(eq + 1));
  }
  if (!found) return std::nullopt;
  return TRegistryKey(std::move(values));
}

std::optional<size_t> TRegistryKey::QueryValueSize(const std::string& name) const {
  auto it = values_.find(Lower(name));
  if (it == values_.end()) return std::nullopt;
  return it->second.size() + 1;
}

std::optional<std::string> TRegistryKey::QueryValue(const std::string& name) const {
  auto it = values_.find(Lower(name));
  if (it == values_.end()) return std::nullopt;
  return it->second + '\0';
}

}  // namespace registry
