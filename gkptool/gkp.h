#pragma once
// GKP: the descriptor of one enablement-package XML, read by a plain line
// scan that relies on one CIM-XML marker per line: the package's name and
// version, and the machine types, OS codes and architectures it supports.

#include <string>
#include <vector>

namespace gkptool {

struct GKPPlatformEntry {
  std::string machineType;  // 4 characters when read from the XML
  int osCode = 0;           // an OSTypeEnum value
  int archCode = 0;         // 1 = 32-bit, 2 = 64-bit
};

class GKP {
 public:
  GKP() = default;
  virtual ~GKP() = default;

  std::string getName() const { return name_; }
  std::string getVersion() const { return version_; }
  const std::string& getDirectory() const { return directory_; }
  const std::vector<GKPPlatformEntry>& getEntries() const { return entries_; }
  bool isValid() const { return valid_; }

  // Loads one package XML; afterwards isValid() tells whether it succeeded.
  void load(const std::string& path);
  // Whether the file is a package XML; reads its version on the way.
  bool isGKPXml(const std::string& path);
  // Reads the machine-type, OS and architecture arrays into the entries.
  void parseSupportLists(const std::string& path);
  // "ignore" as machine type matches an entry of any machine type.
  bool isSupported(const std::string& machineType, int osCode, int archCode) const;
  // 1, -1 or 0 as this version is numerically greater, smaller or equal.
  int compareVersion(const GKP& other) const;

  bool operator==(const GKP& other) const;
  bool operator<(const GKP& other) const { return compareVersion(other) < 0; }
  bool operator>(const GKP& other) const { return compareVersion(other) > 0; }

 private:
  std::string name_;
  std::string version_ = "0.00";
  std::string directory_;
  std::vector<GKPPlatformEntry> entries_;
  bool valid_ = false;
};

}  // namespace gkptool
