/*
 * Builds a repository directory from a source tree of package folders. Each folder's package.txt
 * and the hashes of its files are wrapped into a one-package catalogue text and run through
 * parseCatalogue, so every entry passes the same checks as a parsed catalogue before its files are
 * copied under output/packages. Packages and notices collect in per-name Catalogue values. All
 * catalogues, the supersede list and the marker are written only after every package has been
 * read. generateRepository loads the key before generateInto creates anything, and signs only
 * after everything is written; a preview subtree goes through both steps the same way.
 */
#include "platform/updaterepo/repo_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/text/text.h"
#include "platform/updaterepo/repo_catalogue.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_limits.h"
#include "platform/updaterepo/repo_signature.h"

namespace fs = std::filesystem;

namespace updaterepo {

namespace {

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throws RepositoryError so that a caller catches one error type for any unreadable source file.
  if (!in) throw RepositoryError("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open or write leaves the stream bad, so the flush test also covers those cases.
  if (!out.flush()) throw RepositoryError("cannot write " + path.string());
}

// One package of the source tree, checked by the catalogue parser itself.
RepoPackage readPackage(const fs::path& folder, const fs::path& packageOut) {
  std::string id = folder.filename().string();
  if (!isSafeName(id)) throw RepositoryError("unsafe package folder name: " + id);
  std::string fields = readText(folder / "package.txt");
  // The fields are followed directly by "file" lines. Without a final newline, "version 2" would
  // run into "file a ..." on the same line.
  if (!fields.empty() && fields.back() != '\n') fields += "\n";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // package.txt holds the entry's fields, not a file of the package. Subfolders and other
    // non-regular entries are left out.
    if (entry.path().filename() == "package.txt" || !fs::is_regular_file(entry.path())) continue;
    files.push_back(entry.path());
  }
  // The order of the "file" lines and copies no longer depends on directory iteration, so the same
  // tree gives the same catalogue text.
  std::sort(files.begin(), files.end());
  std::string fileLines;
  for (const fs::path& file : files) {
    FileDigests digests = digestFile(file.string());
    if (!digests.readable) throw RepositoryError("cannot read " + file.string());
    // The line format is "file <name> <size> <sha256> <sha1>", as the catalogue parser reads it.
    fileLines += "file " + file.filename().string() + " " + std::to_string(digests.size) + " " + digests.sha256 +
                 " " + digests.sha1 + "\n";
  }
  std::string entry = "qlpki-catalogue 1\npackage " + id + "\n" + fields + fileLines + "end\n";
  Catalogue parsed;
  try {
    parsed = parseCatalogue(entry);
  } catch (const RepositoryError& e) {
    // The folder id is prefixed so that the message says which package was refused.
    throw RepositoryError("package " + id + ": " + e.what());
  }
  // The text handed to the parser held one "package" block, built above.
  RepoPackage package = parsed.packages.at(0);
  // This is checked on the parsed fields, after the parser accepted the entry.
  if (!package.hostedElsewhere.empty() && !package.files.empty()) {
    throw RepositoryError("package " + id + " is hosted elsewhere but holds files");
  }
  // Files are copied only once the entry parsed, and the folder is made only when there are files.
  // copy_file onto an existing name throws filesystem_error, which generateRepository turns into
  // RepositoryError.
  if (!files.empty()) {
    fs::create_directories(packageOut);
    for (const fs::path& file : files) fs::copy_file(file, packageOut / file.filename());
  }
  return package;
}

void generateInto(const fs::path& source, const fs::path& output) {
  // A non-empty output is refused, so no file from an earlier run can be taken into the repository
  // and signed along with it.
  if (fs::exists(output) && !fs::is_empty(output)) throw RepositoryError(output.string() + " is not empty");
  fs::create_directories(output / "catalogue");
  // std::map keeps names sorted, so the marker lists catalogues in name order and writes happen in
  // a fixed order.
  std::map<std::string, Catalogue> catalogues;
  SupersedeList supersedes;
  std::vector<fs::path> folders;
  // Without a packages folder the repository still gets a marker, an empty supersede list and any
  // catalogues that notices name.
  if (fs::is_directory(source / "packages")) {
    for (const auto& entry : fs::directory_iterator(source / "packages")) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    RepoPackage package = readPackage(folder, output / "packages" / folder.filename());
    // Each pair is (this package's id, the id it supersedes).
    for (const std::string& older : package.supersedes) supersedes.emplace_back(package.id, older);
    // A package naming three machine types is copied into three catalogues. A package naming none
    // goes only into kCommonCatalogue.
    if (package.machineTypes.empty()) {
      catalogues[kCommonCatalogue].packages.push_back(package);
    } else {
      for (const std::string& mt : package.machineTypes) catalogues[mt].packages.push_back(package);
    }
  }
  if (fs::exists(source / "notices.txt")) {
    std::istringstream lines(readText(source / "notices.txt"));
    std::string line;
    while (NORXZPK20::GetLine(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t blank = line.find(' ');
      std::string name = line.substr(0, blank);
      // For example, "common Maintenance tonight" gives name "common" and text "Maintenance
      // tonight". A line with no space gives an empty text.
      std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (!isCatalogueName(name) || !isSafeText(text)) throw RepositoryError("bad notice line: " + line);
      // A notice alone can create a catalogue that holds no packages.
      catalogues[name].notices.push_back(text);
    }
  }
  Marker marker;
  for (const auto& [name, catalogue] : catalogues) {
    marker.catalogues.push_back(name);
    // Catalogues are written as catalogue/<name>.cat, the pattern signRepositoryFiles later looks
    // for.
    writeText(output / "catalogue" / (name + ".cat"), formatCatalogue(catalogue));
  }
  writeText(output / kSupersedeFile, formatSupersedeList(supersedes));
  writeText(output / kMarkerFile, formatMarker(marker));
  // output/preview lies inside the output just created, so its emptiness check passes.
  if (fs::is_directory(source / "preview")) generateInto(source / "preview", output / "preview");
}

}  // namespace

void generateRepository(const std::string& source, const std::string& output, const std::string& privateKeyFile) {
  try {
    // The key first: a fault in it leaves no output behind.
    std::optional<SigningKey> key;
    if (!privateKeyFile.empty()) key = SigningKey::load(privateKeyFile);
    generateInto(source, output);
    // Any filesystem_error from building or signing is rethrown as RepositoryError. Whatever was
    // already written under output stays there.
    if (key) signRepositoryFiles(output, *key);
  } catch (const fs::filesystem_error& e) {
    throw RepositoryError(e.what());
  }
}

}  // namespace updaterepo
