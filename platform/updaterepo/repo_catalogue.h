#pragma once
// The text formats of an update repository: the marker file, the catalogues
// and the supersede list. Parsing checks every field (names, texts, sizes,
// hashes) and throws RepositoryError naming the line of the first fault;
// formatting writes what parsing reads back.
//
// Catalogue ("catalogue/<name>.cat", <name> a machine type or "common"):
//   qlpki-catalogue 1
//   notice <text>                         optional, any number, shown to the user
//   package <id>                          starts an entry
//   kind update-pack|update|installer|enablement
//   component <text>
//   version <text>
//   machine-types <mt>,<mt>               empty for machine-independent packages
//   os <id>,<id>                          OS ids (0: OS independent, 999: every OS)
//   arch <id>,<id>                        1 32-bit, 2 64-bit (0: none)
//   supersedes <id>,<id>                  optional
//   hosted-elsewhere <url>                optional: no files, fetched by the user
//   file <name> <size> <sha256> <sha1>    one line per file, hashes lower-case hex
//   end
// Blank lines and lines beginning with "#" are ignored.
//
// Marker ("repository.txt"):
//   qlpki-update-repository
//   format 1
//   catalogue <name>                      one line per catalogue
//
// Supersede list ("supersede.txt"): lines "<newer id> <older id>".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace updaterepo {

inline constexpr int kFormatVersion = 1;
inline constexpr const char* kMarkerFile = "repository.txt";
inline constexpr const char* kSupersedeFile = "supersede.txt";
inline constexpr const char* kCommonCatalogue = "common";  // machine-independent packages

class RepositoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PackageKind { kUpdatePack, kUpdate, kInstaller, kEnablement };

// "update-pack", "update", "installer", "enablement".
std::string kindName(PackageKind kind);

struct RepoFile {
  std::string name;      // safe name; the file lands under this name
  std::uint64_t size = 0;
  std::string sha256;    // 64 lower-case hex digits
  std::string sha1;      // 40 lower-case hex digits
};

struct RepoPackage {
  std::string id;                    // safe name; also its folder "packages/<id>/"
  PackageKind kind = PackageKind::kUpdate;
  std::string component;
  std::string version;
  std::vector<std::string> machineTypes;
  std::vector<int> osIds;
  std::vector<int> archs;
  std::vector<std::string> supersedes;
  std::string hostedElsewhere;       // non-empty: the package is hosted at this URL
  std::vector<RepoFile> files;

  // Sum of the file sizes in bytes.
  std::uint64_t totalSize() const;
  // True when the package is for this OS id and architecture: its OS list
  // holds `osId` or 999 (or `osId` is 999), and its architecture list is
  // empty, holds `arch`, or `arch` is 0.
  bool fitsPlatform(int osId, int arch) const;
};

struct Catalogue {
  std::vector<std::string> notices;
  std::vector<RepoPackage> packages;
};

struct Marker {
  int format = kFormatVersion;
  std::vector<std::string> catalogues;
};

// Supersede relation: pairs (newer id, older id).
using SupersedeList = std::vector<std::pair<std::string, std::string>>;

Catalogue parseCatalogue(const std::string& text);
std::string formatCatalogue(const Catalogue& catalogue);

// Refuses a marker without the first line or of another format version.
Marker parseMarker(const std::string& text);
std::string formatMarker(const Marker& marker);

SupersedeList parseSupersedeList(const std::string& text);
std::string formatSupersedeList(const SupersedeList& list);

// True for a catalogue name: a safe name.
bool isCatalogueName(const std::string& name);

}  // namespace updaterepo
