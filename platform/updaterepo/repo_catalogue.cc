/*
 * Parses and writes the repository's three line formats. Each parser bounds the text's size and
 * reads it through LineReader as key/value pairs. It then checks the header where the format has
 * one and validates every field with the helpers above the public functions. The first fault
 * throws RepositoryError, prefixed with the number of lines read so far. The format functions
 * write one canonical line per field, and the fuzz target checks that reparsing their output gives
 * the same text.
 */
#include "platform/updaterepo/repo_catalogue.h"

#include <charconv>
#include <functional>

#include "platform/text/text.h"
#include "platform/updaterepo/repo_installation_names.h"
#include "platform/updaterepo/repo_limits.h"

namespace updaterepo {

namespace {

// A catalogue's first line carries the format version as its value; the marker header's value is
// ignored.
constexpr const char* kCatalogueHeader = "qlpki-catalogue";
constexpr const char* kMarkerHeader = "qlpki-update-repository";

// Walks the lines of a text: one trailing "\r" is dropped, blank lines and
// "#" comments are skipped; every line is bounded in length.
class LineReader {
 public:
  explicit LineReader(const std::string& text) : lines_(text) {}

  // Returns the next line that is neither blank nor a comment, split at its first blank: "file a 1
  // x y" gives key "file" and value "a 1 x y". A line without a blank becomes the key, with an
  // empty value. Returns false at the end of the text.
  bool next(std::string& key, std::string& value) {
    for (std::string_view line; lines_.Next(line);) {
      // The length is checked before the comment skip, so comment lines are bounded too.
      if (line.size() > kMaxLineLength) fail("line too long");
      if (line.empty() || line[0] == '#') continue;
      std::size_t blank = line.find(' ');
      key = line.substr(0, blank);
      value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
      return true;
    }
    return false;
  }

  // count() includes skipped blank and comment lines, so during a parse it is the 1-based number
  // of the current line. After the last line it is the number of lines in the text, and 0 for an
  // empty text.
  [[noreturn]] void fail(const std::string& what) const {
    throw RepositoryError("line " + std::to_string(lines_.count()) + ": " + what);
  }

 private:
  NORXZPK20::LineCursor lines_;
};

// Splits at every comma and keeps empty items: "" gives none, and "a," gives {"a",""}, which each
// caller's per-item check then refuses. The count is checked after each push, so kMaxListItems
// items pass and one more throws.
std::vector<std::string> splitList(const std::string& value, const LineReader& reader) {
  std::vector<std::string> items;
  if (value.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = value.find(',', start);
    items.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (items.size() > kMaxListItems) reader.fail("list too long");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

bool parseNumber(const std::string& text, std::uint64_t& out) {
  // The limit is 20 digits, as many as 2^64-1 has. from_chars itself rejects larger values, signs
  // and blanks, so "-1" fails, while "007" reads as 7.
  if (text.empty() || text.size() > 20) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

int parseSmallNumber(const std::string& text, const LineReader& reader) {
  std::uint64_t n = 0;
  if (!parseNumber(text, n) || n > 9999) reader.fail("bad number: " + text);
  return static_cast<int>(n);
}

// Only lower-case digits are accepted, so a hash written in capitals is refused.
bool isHex(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<std::string> nameList(const std::string& value, const LineReader& reader) {
  std::vector<std::string> names = splitList(value, reader);
  for (const std::string& name : names) {
    if (!isSafeName(name)) reader.fail("unsafe name: " + name);
  }
  return names;
}

std::string textField(const std::string& value, const LineReader& reader) {
  if (!isSafeText(value)) reader.fail("text too long or holding control characters");
  return value;
}

// Accepts only the exact names kindName gives. fail never returns, so the function needs no value
// after the loop.
PackageKind parseKind(const std::string& value, const LineReader& reader) {
  for (PackageKind kind : {PackageKind::kUpdatePack, PackageKind::kUpdate, PackageKind::kInstaller,
                           PackageKind::kEnablement}) {
    if (kindName(kind) == value) return kind;
  }
  reader.fail("unknown package kind: " + value);
}

RepoFile parseFileLine(const std::string& value, const LineReader& reader) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits at every single blank, so a doubled, leading or trailing blank changes the number of
  // parts; only exactly four parts pass.
  while (start <= value.size()) {
    std::size_t blank = value.find(' ', start);
    parts.push_back(value.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  if (parts.size() != 4) reader.fail("a file line needs name, size, sha256 and sha1");
  RepoFile file;
  file.name = parts[0];
  if (!isSafeName(file.name)) reader.fail("unsafe file name: " + file.name);
  // The name is refused even when it is safe, so no catalogue can name a file that
  // isInstallationName reports.
  if (isInstallationName(file.name)) reader.fail("file name of the installation: " + file.name);
  if (!parseNumber(parts[1], file.size) || file.size > kMaxFileSize) reader.fail("bad file size: " + parts[1]);
  if (!isHex(parts[2], 64)) reader.fail("bad sha256 of " + file.name);
  if (!isHex(parts[3], 40)) reader.fail("bad sha1 of " + file.name);
  file.sha256 = parts[2];
  file.sha1 = parts[3];
  return file;
}

// The header must be the first line that is neither blank nor a comment. With withVersion, its
// value must equal the printed kFormatVersion exactly, so "01" is refused.
void checkHeader(LineReader& reader, const char* header, bool withVersion) {
  std::string key, value;
  if (!reader.next(key, value) || key != header) reader.fail(std::string("not a ") + header + " file");
  if (withVersion && value != std::to_string(kFormatVersion)) reader.fail("unsupported format " + value);
}

// Joins items with bare commas, the inverse of splitList; ints are written in decimal.
template <typename T>
std::string joinList(const std::vector<T>& items) {
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += ",";
    if constexpr (std::is_same_v<T, int>) {
      out += std::to_string(item);
    } else {
      out += item;
    }
  }
  return out;
}

}  // namespace

std::string kindName(PackageKind kind) {
  switch (kind) {
    case PackageKind::kUpdatePack: return "update-pack";
    case PackageKind::kUpdate: return "update";
    case PackageKind::kInstaller: return "installer";
    case PackageKind::kEnablement: return "enablement";
  }
  // Reached only for a value outside the four enumerators.
  return "update";
}

std::uint64_t RepoPackage::totalSize() const {
  std::uint64_t sum = 0;
  for (const RepoFile& file : files) sum += file.size;
  return sum;
}

bool RepoPackage::fitsPlatform(int osId, int arch) const {
  // A caller OS of 999 fits every package, and a package listing 999 fits every caller. A package
  // with no OS ids fits only a caller of 999; for example, osIds {203} fits 203 and 999 but not
  // 202.
  bool osFits = osId == 999;
  for (int id : osIds) osFits = osFits || id == osId || id == 999;
  if (!osFits) return false;
  // An arch of 0, or an empty architecture list, fits any architecture.
  if (arch == 0 || archs.empty()) return true;
  for (int a : archs) {
    if (a == arch) return true;
  }
  return false;
}

bool isCatalogueName(const std::string& name) { return isSafeName(name); }

Catalogue parseCatalogue(const std::string& text) {
  if (text.size() > kMaxCatalogueBytes) throw RepositoryError("catalogue too large");
  LineReader reader(text);
  checkHeader(reader, kCatalogueHeader, true);
  Catalogue catalogue;
  // Points into catalogue.packages. A package is appended only while none is open, so the vector
  // never grows while `open` points at an older element.
  RepoPackage* open = nullptr;
  std::string key, value;
  while (reader.next(key, value)) {
    // Notices are accepted only outside a package, before the first or after an "end". Inside a
    // package, "notice" falls through to the unknown-field branch.
    if (key == "notice" && open == nullptr) {
      catalogue.notices.push_back(textField(value, reader));
    } else if (key == "package") {
      if (open != nullptr) reader.fail("package " + open->id + " has no end");
      if (!isSafeName(value)) reader.fail("unsafe package id: " + value);
      catalogue.packages.emplace_back();
      open = &catalogue.packages.back();
      open->id = value;
    } else if (open == nullptr) {
      reader.fail("unexpected line outside a package: " + key);
    } else if (key == "end") {
      // A package must end with at least one file or a hosted-elsewhere value.
      if (open->hostedElsewhere.empty() && open->files.empty()) reader.fail("package " + open->id + " has no file");
      open = nullptr;
    } else if (key == "kind") {
      open->kind = parseKind(value, reader);
    } else if (key == "component") {
      open->component = textField(value, reader);
    } else if (key == "version") {
      open->version = textField(value, reader);
    } else if (key == "machine-types") {
      open->machineTypes = nameList(value, reader);
    } else if (key == "os") {
      // A repeated os or arch line replaces the earlier list; machine-types and supersedes do the
      // same through assignment.
      open->osIds.clear();
      for (const std::string& item : splitList(value, reader)) open->osIds.push_back(parseSmallNumber(item, reader));
    } else if (key == "arch") {
      open->archs.clear();
      for (const std::string& item : splitList(value, reader)) open->archs.push_back(parseSmallNumber(item, reader));
    } else if (key == "supersedes") {
      open->supersedes = nameList(value, reader);
    } else if (key == "hosted-elsewhere") {
      open->hostedElsewhere = textField(value, reader);
    } else if (key == "file") {
      // The count is checked before the line is parsed, so a package holds at most
      // kMaxFilesPerPackage files.
      if (open->files.size() >= kMaxFilesPerPackage) reader.fail("too many files in " + open->id);
      RepoFile file = parseFileLine(value, reader);
      for (const RepoFile& other : open->files) {
        if (other.name == file.name) reader.fail("file listed twice: " + file.name);
      }
      open->files.push_back(std::move(file));
    } else {
      reader.fail("unknown field: " + key);
    }
  }
  // The package is still open at the end of the text, so the message carries the total number of
  // lines.
  if (open != nullptr) reader.fail("package " + open->id + " has no end");
  return catalogue;
}

// Writes the kind, component, version, machine-types, os and arch lines even when empty; an empty
// list line parses back as an empty list. Supersedes and hosted-elsewhere lines appear only when
// set. Nothing is validated here.
std::string formatCatalogue(const Catalogue& catalogue) {
  std::string out = std::string(kCatalogueHeader) + " " + std::to_string(kFormatVersion) + "\n";
  for (const std::string& notice : catalogue.notices) out += "notice " + notice + "\n";
  for (const RepoPackage& p : catalogue.packages) {
    out += "package " + p.id + "\n";
    out += "kind " + kindName(p.kind) + "\n";
    out += "component " + p.component + "\n";
    out += "version " + p.version + "\n";
    out += "machine-types " + joinList(p.machineTypes) + "\n";
    out += "os " + joinList(p.osIds) + "\n";
    out += "arch " + joinList(p.archs) + "\n";
    if (!p.supersedes.empty()) out += "supersedes " + joinList(p.supersedes) + "\n";
    if (!p.hostedElsewhere.empty()) out += "hosted-elsewhere " + p.hostedElsewhere + "\n";
    for (const RepoFile& f : p.files) {
      out += "file " + f.name + " " + std::to_string(f.size) + " " + f.sha256 + " " + f.sha1 + "\n";
    }
    out += "end\n";
  }
  return out;
}

// The header line's value is not checked. "format" may come anywhere after the header and more
// than once, but each must match. Catalogue lines accumulate in order, up to 100000.
Marker parseMarker(const std::string& text) {
  if (text.size() > kMaxMarkerBytes) throw RepositoryError("repository marker too large");
  LineReader reader(text);
  checkHeader(reader, kMarkerHeader, false);
  Marker marker;
  bool sawFormat = false;
  std::string key, value;
  while (reader.next(key, value)) {
    if (key == "format") {
      if (value != std::to_string(kFormatVersion)) reader.fail("unsupported repository format " + value);
      sawFormat = true;
    } else if (key == "catalogue") {
      if (!isCatalogueName(value)) reader.fail("unsafe catalogue name: " + value);
      if (marker.catalogues.size() >= 100000) reader.fail("too many catalogues");
      marker.catalogues.push_back(value);
    } else {
      reader.fail("unknown field: " + key);
    }
  }
  // Thrown without a line number, because the fault is in the whole text.
  if (!sawFormat) throw RepositoryError("repository marker names no format version");
  return marker;
}

// parseMarker never sets marker.format, so a parsed marker writes kFormatVersion.
std::string formatMarker(const Marker& marker) {
  std::string out = std::string(kMarkerHeader) + "\nformat " + std::to_string(marker.format) + "\n";
  for (const std::string& name : marker.catalogues) out += "catalogue " + name + "\n";
  return out;
}

SupersedeList parseSupersedeList(const std::string& text) {
  if (text.size() > kMaxSupersedeBytes) throw RepositoryError("supersede list too large");
  LineReader reader(text);
  SupersedeList list;
  std::string newer, older;
  // The format has no header, and LineReader splits each line at its first blank. A line without a
  // blank gives an empty older id, and one with more blanks keeps them in the older id; isSafeName
  // refuses both.
  while (reader.next(newer, older)) {
    if (!isSafeName(newer) || !isSafeName(older)) reader.fail("unsafe id in the supersede list");
    list.emplace_back(newer, older);
  }
  return list;
}

std::string formatSupersedeList(const SupersedeList& list) {
  std::string out;
  for (const auto& [newer, older] : list) out += newer + " " + older + "\n";
  return out;
}

}  // namespace updaterepo
