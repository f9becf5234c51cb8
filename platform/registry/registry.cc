#include "platform/registry/registry.h"

#include <algorithm>
#include <cctype>

#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/zpk_exception.h"

namespace registry {

namespace {

using NORXZPK20::TOSSpecific;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t";
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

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
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
