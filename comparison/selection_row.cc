#include "comparison/selection_row.h"

#include "comparison/association.h"

namespace {

// Row values are the stored texts, trailing blanks included.
std::string Stored(const Association& record, const std::string& name) {
  return std::string(record.getProperties().find(name).value_or(std::string_view()));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string CutBefore(const std::string& text, const std::string& mark) {
  return text.substr(0, text.find(mark));
}

// Without any blank and any 0xFF byte.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && static_cast<unsigned char>(c) != 0xFF) out += c;
  }
  return out;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool HasTextBesidesBlanksAndTabs(const std::string& text) {
  for (char c : text) {
    if (!IsBlankOrTab(c)) return true;
  }
  return false;
}

std::string NewVersion(const Association& record) {
  const std::string version = Stored(record, "QLPKVersion");
  const std::string buildId = Stored(record, "QLPKBuildID");
  if (!buildId.empty() && !Contains(buildId, "Undetected") && buildId != version) {
    return version + " (" + buildId + ")";
  }
  return version;
}

std::string InstalledVersion(const Association& record) {
  std::string ib = WithoutBlanks(Stored(record, "InvBuildID"));
  std::string iv = WithoutBlanks(Stored(record, "InvVersion"));
  const bool versionLike = !iv.empty() && ((iv[0] >= '0' && iv[0] <= '9') || iv[0] == 'V' ||
                                           iv[0] == 'v');
  // A text that is no version beside a build id is a leftover of the inventory.
  if (!versionLike && !ib.empty() && HasTextBesidesBlanksAndTabs(ib)) iv.clear();
  if (!ib.empty() && !Contains(ib, "Undetected")) {
    ib = CutBefore(ib, "US");
    if (Contains(iv, "Undetected") || iv.empty()) {
      return std::string(Stored(record, "QLPKVersion").size(), ' ') + " (" + ib + ")";
    }
    return iv + " (" + ib + ")";
  }
  return iv.empty() ? "Undetected" : iv;
}

// The first line, with room for `more` pairs after its four.
MenuLine Headline(const Association& record, size_t more) {
  MenuLine line;
  line.reserve(4 + more);
  line.emplace_back("Name", Stored(record, "Name"));
  line.emplace_back("Severity", Stored(record, "Severity"));
  line.emplace_back("Reboot", Stored(record, "Reboot"));
  line.emplace_back("Update ID", Stored(record, "PkgName"));
  return line;
}

}  // namespace

MenuItem BuildSelectionRow(const Association& record) {
  MenuItem row;
  const MultiValueRecord* files = record.getDriverFiles();
  if (files == nullptr || files->size() == 0) {
    row.push_back(Headline(record, 2));
    row[0].emplace_back("New Version", NewVersion(record));
    row[0].emplace_back("Installed Version", InstalledVersion(record));
    return row;
  }
  if (const NodeList* nodes = record.getMultiNode()) {
    row.reserve(1 + nodes->size());
    row.push_back(Headline(record, 1));
    row[0].emplace_back("New Version", Stored(record, "QLPKVersion"));
    for (size_t i = 0; i < nodes->size(); ++i) {
      auto [node, installed] = nodes->getNode(i);
      row.push_back({{"Node", node}, {"Node Version", CutBefore(installed, " ")}});
    }
    return row;
  }
  row.reserve(1 + files->size());
  row.push_back(Headline(record, 0));
  for (size_t i = 0; i < files->size(); ++i) {
    auto [name, offered] = files->getEntry(i);
    MenuLine line;
    line.reserve(3);
    line.emplace_back("Update", std::move(name));
    line.emplace_back("New Version", std::move(offered));
    line.emplace_back("Installed Version", CutBefore(files->getInstalled(i), " "));
    row.push_back(std::move(line));
  }
  return row;
}
