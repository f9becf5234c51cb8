/*
 * Fills a selection-list row from a record's stored properties and picks the layout by what the
 * record holds. Without driver-file entries the row is one plain line; with entries, a node list
 * gives a line per node, and otherwise there is a line per driver file. Every layout starts with
 * the same four headline pairs, written into the row's existing pairs so that a reused row keeps
 * its strings.
 */
#include "comparison/selection_row.h"

#include <string_view>
#include <utility>

#include "comparison/association.h"
#include "comparison/record_names.h"

namespace {

using Name = AssociationProperties::Name;

// Row values are the stored texts, trailing blanks included.
std::string_view StoredView(const Association& record, Name name) {
  // A property the record lacks reads as an empty view.
  return record.getProperties().find(name).value_or(std::string_view());
}

std::string Stored(const Association& record, Name name) { return std::string(StoredView(record, name)); }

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
  const std::string version = Stored(record, RecordNames().offeredVersion);
  const std::string buildId = Stored(record, RecordNames().offeredBuildId);
  // The build id is shown only when it adds something: version "2.10" with build "KLM210" gives
  // "2.10 (KLM210)", while a build equal to the version or containing "Undetected" leaves "2.10".
  if (!buildId.empty() && !Contains(buildId, "Undetected") && buildId != version) {
    return version + " (" + buildId + ")";
  }
  return version;
}

std::string InstalledVersion(const Association& record) {
  std::string ib = WithoutBlanks(Stored(record, RecordNames().installedBuildId));
  std::string iv = WithoutBlanks(Stored(record, RecordNames().installedVersion));
  // Only texts starting with a digit, V or v count as versions; for example, "N/A" beside build id
  // "B12" is cleared.
  const bool versionLike = !iv.empty() && ((iv[0] >= '0' && iv[0] <= '9') || iv[0] == 'V' ||
                                           iv[0] == 'v');
  // A text that is no version beside a build id is a leftover of the inventory.
  if (!versionLike && !ib.empty() && HasTextBesidesBlanksAndTabs(ib)) iv.clear();
  if (!ib.empty() && !Contains(ib, "Undetected")) {
    // Everything from the first "US" on is dropped, so "KLM20US1" becomes "KLM20".
    ib = CutBefore(ib, "US");
    if (Contains(iv, "Undetected") || iv.empty()) {
      // Without an installed version, blanks as wide as the stored offered version keep the build
      // id in line: offered "2.10" gives "     (KLM200)".
      return std::string(StoredView(record, RecordNames().offeredVersion).size(), ' ') + " (" + ib + ")";
    }
    return iv + " (" + ib + ")";
  }
  // With no usable build id, the result is the cleaned version alone, or "Undetected" when there
  // is none.
  return iv.empty() ? "Undetected" : iv;
}

// Pair `i` of the line, its storage reused.
void Put(MenuLine& line, std::size_t i, std::string_view label, std::string_view value) {
  line[i].first.assign(label);
  line[i].second.assign(value);
}

void Put(MenuLine& line, std::size_t i, std::string_view label, std::string&& value) {
  line[i].first.assign(label);
  line[i].second = std::move(value);
}

// The first line: its four pairs and room for `more` after them.
void Headline(const Association& record, std::size_t more, MenuLine& line) {
  line.resize(4 + more);
  Put(line, 0, "Name", StoredView(record, RecordNames().name));
  Put(line, 1, "Severity", StoredView(record, RecordNames().severity));
  Put(line, 2, "Reboot", StoredView(record, RecordNames().reboot));
  Put(line, 3, "Update ID", StoredView(record, RecordNames().pkgName));
}

}  // namespace

MenuItem BuildSelectionRow(const Association& record) {
  MenuItem row;
  BuildSelectionRow(record, row);
  return row;
}

void BuildSelectionRow(const Association& record, MenuItem& row) {
  const MultiValueRecord* files = record.getDriverFiles();
  // A missing or empty driver-file record gives the plain layout even when the record has nodes.
  if (files == nullptr || files->size() == 0) {
    row.resize(1);
    Headline(record, 2, row[0]);
    Put(row[0], 4, "New Version", NewVersion(record));
    Put(row[0], 5, "Installed Version", InstalledVersion(record));
    return;
  }
  // Nodes take precedence over driver files, whose entries are then not shown.
  if (const NodeList* nodes = record.getMultiNode()) {
    row.resize(1 + nodes->size());
    Headline(record, 1, row[0]);
    Put(row[0], 4, "New Version", StoredView(record, RecordNames().offeredVersion));
    for (size_t i = 0; i < nodes->size(); ++i) {
      auto [node, installed] = nodes->getNode(i);
      MenuLine& line = row[1 + i];
      line.resize(2);
      Put(line, 0, "Node", std::move(node));
      // Only the text before the first blank is shown, so "1.0 build 3" becomes "1.0".
      Put(line, 1, "Node Version", CutBefore(installed, " "));
    }
    return;
  }
  row.resize(1 + files->size());
  Headline(record, 0, row[0]);
  for (size_t i = 0; i < files->size(); ++i) {
    auto [name, offered] = files->getEntry(i);
    MenuLine& line = row[1 + i];
    line.resize(3);
    Put(line, 0, "Update", std::move(name));
    Put(line, 1, "New Version", std::move(offered));
    // getInstalled gives "" past the installed list, and the cut keeps the text before the first
    // blank: "2.0 (inbox)" shows "2.0".
    Put(line, 2, "Installed Version", CutBefore(files->getInstalled(i), " "));
  }
}
