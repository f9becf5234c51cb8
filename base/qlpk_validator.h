#pragma once
// Finds, in the update-pack directories of the command line, the update-pack
// descriptor that fits this machine (or, without a pack, the content-package
// files). It reads the XML files line by line and matches by plain substring
// search; it does not parse them.

#include <string>
#include <vector>

#include "platform/zpkcore/logger.h"

struct PackFileScan;

class QLPKValidator {
 public:
  // What validate looks for in each directory.
  enum Mode {
    kLatestOnly = 1,           // content packages of the first directory (0 acts the same)
    kDescriptor = 2,           // the descriptor of every directory
    kDescriptorOrLatest = 3,   // the descriptor, else the content packages
  };

  // An empty list stands for the one directory ".". The core logger is used
  // unless another is given.
  explicit QLPKValidator(const std::vector<std::string>& directories,
                         NORXZPK20::ILogger* logger = nullptr);

  // The targets a descriptor must name: machine type (4 characters), OS id and
  // architecture id in decimal. An empty target matches every descriptor.
  void setSystemInfo(const std::string& machineType, const std::string& osId,
                     const std::string& architecture);

  // Examines the directories; true when nothing was missing in any of them.
  bool validate(int mode);
  std::vector<std::string> getValidPaths() const { return validPaths_; }
  // Each path in which nothing valid was found, followed by one blank.
  std::string getErrorString() const;

  // The one rule for the names of pack files: a path names an XML file when,
  // lower-cased, it contains ".xml" ("QLPK_7979.XML" does).
  static bool namesXmlFile(const std::string& path);
  // True when the ".xml" file holds an update-pack descriptor instance.
  bool isSup(const std::string& path) const;
  // True when the ".xml" file is a content package (an update element, no descriptor).
  bool isFix(const std::string& path) const;
  // True when the ".xml" file is a descriptor naming the machine type and the
  // OS id (both searched on every line of the instance after their list starts).
  bool searchSup(const std::string& path, const std::string& osId,
                 const std::string& machineType) const;
  bool searchSup(const std::string& path) const { return searchSup(path, osId_, machineType_); }
  // The descriptor's Version value; "" when absent or malformed.
  std::string supVersion(const std::string& path) const;
  // The build part of the descriptor's IdentifyingNumber (the three characters
  // before the "-" of its fourth "_" field); "" when absent or malformed.
  std::string supBuildID(const std::string& path) const;
  // File name of the newest fitting descriptor in `directory`; "" when none.
  std::string findSup(const std::string& directory) const;
  // Full paths of the content packages in `directory`.
  std::vector<std::string> findFixes(const std::string& directory) const;

  // ORX_PORTABLE_EXEC_DIR when set, else the program's own directory.
  std::string getWorkingDir() const;
  // `path` made absolute against the working directory ("" counts as ".").
  std::string resolvePath(const std::string& path) const;

 private:
  bool descriptorFits(const std::string& path, const PackFileScan& scan, const std::string& osId,
                      const std::string& machineType) const;
  bool isFixScan(const std::string& path, const PackFileScan& scan) const;
  std::string descriptorVersion(const std::string& path, const PackFileScan& scan) const;
  std::string descriptorBuildID(const std::string& path, const PackFileScan& scan) const;
  void validateFile(const std::string& path);
  void validateDirectory(const std::string& directory, int mode);
  void validateLatest(const std::string& directory);

  std::vector<std::string> directories_;
  std::vector<std::string> validPaths_;
  std::vector<std::string> errors_;
  NORXZPK20::ILogger* logger_;
  std::string machineType_;
  std::string osId_;
  std::string architecture_;
};
