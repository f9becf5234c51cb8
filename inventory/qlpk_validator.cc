/*
 * Finds the update-pack files to use in the given directories or ".xml" paths by scanning their
 * XML as text lines, without parsing it. A descriptor qualifies when its descriptor-class instance
 * names this machine's type and OS id after its applicable-list lines. A content package is a file
 * with an update element and no descriptor. validate chooses by mode between the descriptor
 * search, which can fall back to content packages, and a content-package search of the first
 * directory; it fills validPaths_ with what it keeps and errors_ with the paths that gave nothing.
 * The descriptor tests read the values stored by setSystemInfo, so that call comes before
 * validate.
 */
#include "inventory/qlpk_validator.h"

#include <optional>

#include "comparison/version_value.h"
#include "inventory/pack_text_lines.h"
#include "platform/text/text.h"
#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkcore/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

const char kDescriptorClass[] = "ORXTAM_SystemUpdateProduct";
const char kInstanceStart[] = "INSTANCE CLASSNAME=";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string& separator() { return TOSSpecific::kFileSeparator; }

// True when the path's tail is the platform file separator; an empty path never ends with one.
bool endsWithSeparator(const std::string& path) {
  return !path.empty() && path.compare(path.size() - separator().size(), separator().size(),
                                       separator()) == 0;
}

// An empty directory gives the bare name, and a separator is added only where the directory lacks
// one: with "/" as separator, "pack" and "a.xml" give "pack/a.xml".
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || endsWithSeparator(directory)) return directory + name;
  return directory + separator() + name;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// A path whose test throws counts as a file, so it goes on to the name and content checks.
bool isDirectoryEntry(const std::string& path) {
  try {
    return TOSSpecific::DirExists(path);
  } catch (const TZPKException&) {
    return false;
  }
}

// Entry names of a directory, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> listDirectory(const std::string& directory) {
  try {
    return TOSSpecific::ListDir(directory);
  } catch (const TZPKException&) {
    return std::nullopt;
  }
}

// The build part of an identifying number such as
// "orx_fw_abc_xyz12b-1.00_anyos": the fourth "_" field is "xyz12b-1.00" and
// its three characters before the "-" are "12b".
std::string buildPartOf(const std::string& identifying) {
  // Steps past the first three underscores; a number with fewer than three gives "".
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    pos = identifying.find('_', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  // The field runs to the next underscore, or to the end of the text.
  std::string field = identifying.substr(pos);
  field = field.substr(0, field.find('_'));
  size_t dash = field.find('-');
  // A dash within the first three characters leaves no three characters before it, so there is no
  // build part.
  if (dash == std::string::npos || dash < 3) return "";
  return field.substr(dash - 3, 3);
}

}  // namespace

// A null logger falls back to the core logger, and an empty directory list becomes the current
// directory ".".
QLPKValidator::QLPKValidator(const std::vector<std::string>& directories,
                             NORXZPK20::ILogger* logger)
    : directories_(directories),
      logger_(logger != nullptr ? logger : NORXZPK20::TRootObject::GetCoreLogger()) {
  if (directories_.empty()) directories_.push_back(".");
}

void QLPKValidator::setSystemInfo(const std::string& machineType, const std::string& osId,
                                  const std::string& architecture) {
  machineType_ = machineType;
  osId_ = osId;
  architecture_ = architecture;
}

// Each error path is followed by one blank; the result is "" when there are no errors.
std::string QLPKValidator::getErrorString() const {
  std::string text;
  for (const std::string& error : errors_) text += error + " ";
  return text;
}

bool QLPKValidator::validate(int mode) {
  logger_->Log(4, "QLPKValidator::validate mode=" + std::to_string(mode) +
                      " (0=QLPK,1=latest,2=both)");
  // An entry with ".xml" anywhere in it is taken as a file and any other entry as a directory, and
  // every entry is tried.
  if (mode == kDescriptor || mode == kDescriptorOrLatest) {
    for (const std::string& directory : directories_) {
      logger_->Log(4, "QLPKValidator::validate working path = " + directory);
      if (contains(directory, ".xml")) {
        validateFile(directory);
      } else {
        validateDirectory(directory, mode);
      }
    }
  } else if (mode == 0 || mode == kLatestOnly) {
    // Only the first directory is searched for content packages; the constructor ensures there is
    // one.
    validateLatest(directories_.front());
  }
  // Any single path that gave nothing fails the whole validation, even when other entries were
  // found.
  if (!errors_.empty()) {
    logger_->Log(2, "QLPKValidator::validate() encountered errors " + getErrorString());
    return false;
  }
  return true;
}

// A given ".xml" file: a descriptor for this machine, or a content package.
void QLPKValidator::validateFile(const std::string& path) {
  // Splits at the last separator; the directory part keeps its separator, so joinPath adds none.
  size_t cut = path.rfind(separator());
  std::string directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // Only the directory part is resolved against the working directory, and an empty one resolves
  // as "." plus the separator.
  std::string runpath = joinPath(resolvePath(directory), name);
  logger_->Log(4, "QLPKValidator::validate runpath = " + runpath);
  // The file is tried as a descriptor first and as a content package only when that test fails.
  if (searchSup(runpath)) {
    logger_->Log(4, "QLPKValidator::validate Found QLPK in " + runpath);
    validPaths_.push_back(runpath);
  } else if (isFix(runpath)) {
    logger_->Log(4, "QLPKValidator::validate Found latest content packages in " + runpath);
    validPaths_.push_back(runpath);
  } else {
    logger_->Log(1, "QLPKValidator::validate No QLPK or updates found in " + runpath);
    errors_.push_back(runpath);
  }
}

void QLPKValidator::validateDirectory(const std::string& directory, int mode) {
  std::string runpath = resolvePath(directory);
  // A closing separator lets file names be appended to the path directly.
  if (!endsWithSeparator(runpath)) runpath += separator();
  if (mode == kDescriptorOrLatest) {
    logger_->Log(4, "QLPKValidator::validate runpath=" + runpath);
  }
  // findSup has tested the name lower-cased; the file keeps its own name.
  std::string sup = findSup(runpath);
  if (!sup.empty() && scanDescriptor(runpath + sup, osId_, machineType_)) {
    logger_->Log(2, "Valid QLPK found: " + sup);
    validPaths_.push_back(runpath + sup);
    return;
  }
  if (mode == kDescriptor) {
    logger_->Log(4, "QLPKValidator::validate ERROR: No QLPK found in " + runpath);
    errors_.push_back(runpath);
    return;
  }
  // Without a descriptor the directory's content packages are the pack; they
  // take the place of what earlier directories gave.
  validPaths_ = findFixes(runpath);
  if (validPaths_.empty()) {
    logger_->Log(1, "QLPKValidator::validate No QLPK or updates found in " + runpath);
    errors_.push_back(runpath);
  } else {
    logger_->Log(2, "Valid content packages found in " + runpath);
  }
}

void QLPKValidator::validateLatest(const std::string& directory) {
  std::string runpath = directory;
  if (!endsWithSeparator(runpath)) runpath += separator();
  logger_->Log(4, "QLPKValidator::validate runpath = " + runpath);
  // A path that does not start with the separator is resolved; one that does is used as given.
  if (runpath.compare(0, separator().size(), separator()) != 0) runpath = resolvePath(runpath);
  validPaths_ = findFixes(runpath);
  if (validPaths_.empty()) {
    logger_->Log(4, "QLPKValidator::validate ERROR: No latest updates found in " + runpath);
    errors_.push_back(runpath);
  } else {
    logger_->Log(2, "Valid content packages found in " + runpath);
  }
}

bool QLPKValidator::isSup(const std::string& path) const {
  // ".xml" may appear anywhere in the path, not only at its end; a file that cannot be read is no
  // descriptor.
  if (path.empty() || !contains(path, ".xml")) return false;
  std::optional<std::vector<std::string>> lines = ReadPackTextLines(path);
  if (!lines) return false;
  for (const std::string& line : *lines) {
    if (contains(line, kDescriptorClass)) return true;
  }
  return false;
}

bool QLPKValidator::isFix(const std::string& path) const {
  if (path.empty() || !contains(path, ".xml")) return false;
  std::optional<std::vector<std::string>> lines = ReadPackTextLines(path);
  if (!lines) return false;
  // Both marks are searched over the whole file, so a descriptor-class line anywhere disqualifies
  // it.
  bool element = false;
  bool descriptor = false;
  for (const std::string& line : *lines) {
    if (contains(line, "SystemUpdateElement")) element = true;
    if (contains(line, kDescriptorClass)) descriptor = true;
  }
  bool fix = element && !descriptor;
  logger_->Log(4, "QLPKValidator::isFix() " + path +
                      (fix ? " is a content package." : " is not a content package."));
  return fix;
}

bool QLPKValidator::searchSup(const std::string& path, const std::string& osId,
                              const std::string& machineType) const {
  if (!contains(path, ".xml")) return false;
  return scanDescriptor(path, osId, machineType);
}

bool QLPKValidator::scanDescriptor(const std::string& path, const std::string& osId,
                                   const std::string& machineType) const {
  // An empty OS id or machine type needs no match and counts as found from the start.
  bool osFound = osId.empty();
  bool machineFound = machineType.empty();
  std::optional<std::vector<std::string>> lines = ReadPackTextLines(path);
  if (!lines) {
    logger_->Log(2, "QLPKValidator::searchSup() Error opening file " + path);
    return false;
  }
  bool inInstance = false;
  bool machineListSeen = false;
  bool osListSeen = false;
  for (const std::string& line : *lines) {
    // The scan begins at the first line that opens a descriptor-class instance or holds the other
    // marker text; earlier lines are ignored.
    if ((contains(line, kInstanceStart) && contains(line, kDescriptorClass)) ||
        contains(line, "VMware ESXi")) {
      inInstance = true;
    }
    if (!inInstance) continue;
    // Once the machine-type list has opened, a line holding the machine type counts even when it
    // lies in the OS list.
    if (contains(line, "applicableMachineTypes")) machineListSeen = true;
    if (contains(line, "applicableOperatingSystems")) osListSeen = true;
    // The marks stay set, so every later line of the instance is searched.
    if (machineListSeen && contains(line, machineType)) machineFound = true;
    if (osListSeen && contains(line, osId)) osFound = true;
    // The first "/INSTANCE" line after the start ends the scan, so only the first such instance is
    // tested.
    if (contains(line, "/INSTANCE")) break;
  }
  if (osFound && machineFound) {
    logger_->Log(4, "QLPKValidator::searchSup() Using QLPK:" + path);
    return true;
  }
  logger_->Log(2, "QLPKValidator::searchSup() " + path +
                      " is not a QLPK.  Check the following status.. find QLPK Instance=" +
                      boolText(inInstance) + " find MT=" + boolText(machineListSeen) +
                      " find applicable OS=" + boolText(osListSeen) +
                      " looking for machinetype=" + machineType + " looking for OS=" + osId);
  return false;
}

// The first value of a property of the descriptor instance: the text between
// the first ">" and the next "<" of the line after the property's own line.
std::string QLPKValidator::descriptorProperty(const std::string& path,
                                              const std::string& property,
                                              const std::string& method) const {
  std::optional<std::vector<std::string>> lines = ReadPackTextLines(path);
  if (!lines) {
    logger_->Log(1, "QLPKValidator::" + method + "() unable to open " + path);
    return "";
  }
  // The property is recognised by its quoted NAME attribute, and only inside a descriptor-class
  // instance.
  const std::string propertyStart = "NAME=\"" + property + "\"";
  bool inInstance = false;
  bool inProperty = false;
  for (const std::string& line : *lines) {
    // The line after the property line gives the answer whether or not it holds a value; a
    // property that closes at once starts the search over.
    if (inProperty) {
      if (contains(line, "</PROPERTY")) {
        inProperty = false;
        continue;
      }
      if (method == "supBuildID") {
        logger_->Log(4, "QLPKValidator::supBuildID() raw identifying=" + line);
      }
      // For example, "<VALUE>1.02</VALUE>" gives "1.02"; a line with no ">" or no later "<" gives
      // "".
      size_t open = line.find('>');
      if (open == std::string::npos) return "";
      size_t close = line.find('<', open + 1);
      if (close == std::string::npos) return "";
      return line.substr(open + 1, close - open - 1);
    }
    if (contains(line, kInstanceStart) && contains(line, kDescriptorClass)) {
      inInstance = true;
    } else if (inInstance && contains(line, "</INSTANCE")) {
      inInstance = false;
    } else if (inInstance && contains(line, propertyStart)) {
      inProperty = true;
    }
  }
  return "";
}

std::string QLPKValidator::descriptorVersion(const std::string& path) const {
  std::string version = descriptorProperty(path, "Version", "supVersion");
  logger_->Log(4, "QLPKValidator::supVersion() returns version of " + path + "=" + version);
  return version;
}

std::string QLPKValidator::descriptorBuildID(const std::string& path) const {
  // The identifying number is cut down to its build part, and any miss gives "".
  std::string build = buildPartOf(descriptorProperty(path, "IdentifyingNumber", "supBuildID"));
  logger_->Log(4, "QLPKValidator::supBuildID() returns version of " + path + "=" + build);
  return build;
}

// A path without ".xml" gives "" without the file being opened.
std::string QLPKValidator::supVersion(const std::string& path) const {
  if (path.empty() || !contains(path, ".xml")) return "";
  return descriptorVersion(path);
}

std::string QLPKValidator::supBuildID(const std::string& path) const {
  if (path.empty() || !contains(path, ".xml")) return "";
  return descriptorBuildID(path);
}

std::string QLPKValidator::findSup(const std::string& directory) const {
  std::optional<std::vector<std::string>> names = listDirectory(directory);
  if (!names) {
    // A directory that cannot be listed holds no descriptor, and this is logged at level 3.
    logger_->Log(3, "QLPKValidator::findSup() INVALID_HANDLE_VALUE: check path = " +
                        joinPath(directory, "*"));
    return "";
  }
  std::string best;
  std::string bestVersion;
  std::string bestBuild;
  for (const std::string& name : *names) {
    std::string path = joinPath(directory, name);
    if (isDirectoryEntry(path)) continue;
    // The name is tested lower-cased; the file is opened by its own name.
    std::string lower = NORXZPK20::ToLowerAscii(name);
    // Only names containing "qlpk_" and ".xml", in any letter case, are considered.
    if (!contains(lower, "qlpk_") || !contains(lower, ".xml")) continue;
    logger_->Log(4, "QLPKValidator::findSup() searchfile=" + name);
    if (!scanDescriptor(path, osId_, machineType_)) continue;
    std::string version = descriptorVersion(path);
    std::string build = descriptorBuildID(path);
    // The first descriptor that passes is kept. A later one replaces it only when comparing the
    // kept version with the new one is negative, or is zero with a negative build comparison, so a
    // tie on both keeps the one listed first.
    if (!best.empty()) {
      int order = VersionValue(bestVersion).compare(version, false);
      bool newer = order < 0 || (order == 0 && VersionValue(bestBuild).compare(build, false) < 0);
      if (!newer) continue;
    }
    best = name;
    bestVersion = version;
    bestBuild = build;
  }
  // Returns the bare file name rather than the joined path, and "" when no file passes.
  return best;
}

// Returns as full paths every listed non-directory entry that isFix accepts; a directory that
// cannot be listed gives an empty list.
std::vector<std::string> QLPKValidator::findFixes(const std::string& directory) const {
  std::vector<std::string> fixes;
  std::optional<std::vector<std::string>> names = listDirectory(directory);
  if (!names) return fixes;
  for (const std::string& name : *names) {
    std::string path = joinPath(directory, name);
    if (isDirectoryEntry(path)) continue;
    if (isFix(path)) fixes.push_back(path);
  }
  return fixes;
}

std::string QLPKValidator::getWorkingDir() const {
  // A non-empty ORX_PORTABLE_EXEC_DIR takes precedence over the program directory.
  std::optional<std::string> portable = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR");
  if (portable && !portable->empty()) return *portable;
  try {
    return TOSSpecific::GetProgramDir();
  } catch (const TZPKException& e) {
    logger_->Log(2, std::string("QLPKValidator::getWorkingDir(): GetModuleFileName encountered "
                                "errors :") + e.what() + "\n");
    return "";
  }
}

std::string QLPKValidator::resolvePath(const std::string& path) const {
  // An empty path stands for the working directory itself.
  std::string relative = path.empty() ? "." + separator() : path;
  return TOSSpecific::RelocateRelativePath(getWorkingDir(), relative);
}
