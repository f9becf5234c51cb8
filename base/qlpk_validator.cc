/*
 * Decides which update-pack files a run uses: validate walks the directories by mode and appends
 * to validPaths_ and errors_, which no method here clears, so repeated calls accumulate. Each XML
 * candidate is read once by scanPackFile, a single ForEachPackTextLine pass that fills a
 * PackFileScan; descriptorFits, isFixScan, descriptorVersion and descriptorBuildID then judge only
 * that scan. setSystemInfo must come first, because the scans take their targets from osId_ and
 * machineType_.
 */
#include "base/qlpk_validator.h"

#include <optional>

#include "base/version_value.h"
#include "base/pack_text_lines.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

const char kDescriptorClass[] = "ORXTAM_SystemUpdateProduct";
const char kInstanceStart[] = "INSTANCE CLASSNAME=";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string& separator() { return TOSSpecific::kFileSeparator; }

// The empty check guards the subtraction; the last separator().size() characters are compared with
// the separator.
bool endsWithSeparator(const std::string& path) {
  return !path.empty() && path.compare(path.size() - separator().size(), separator().size(),
                                       separator()) == 0;
}

// Avoids a doubled or missing separator: with "/", both "a/" and "a" join with "b" to "a/b", and
// an empty directory gives the bare name.
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || endsWithSeparator(directory)) return directory + name;
  return directory + separator() + name;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// A failed check counts as not a directory, so the entry is then tried as a file and its read
// failure is reported there.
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
  // After the loop pos is one past the third "_"; with fewer than three, as in "orx_qlpk_lnx", the
  // result is "".
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    pos = identifying.find('_', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  std::string field = identifying.substr(pos);
  field = field.substr(0, field.find('_'));
  size_t dash = field.find('-');
  // Three characters must precede the dash: in "x1-2" the dash is at 2 and gives "", in "abc-1" it
  // is at 3 and gives "abc".
  if (dash == std::string::npos || dash < 3) return "";
  return field.substr(dash - 3, 3);
}

}  // namespace

// Everything the validator asks of one ".xml" file, gathered in one pass
// over its lines so that each candidate is read once and never held whole.
struct PackFileScan {
  // Taken from ForEachPackTextLine, so it stays true when the scan stops early; a default
  // PackFileScan is unreadable and fails every test below.
  bool readable = false;
  bool descriptorClass = false;  // some line names the descriptor class
  bool element = false;          // some line names an update element
  // The descriptor test: the instance, the marks of its lists, and whether
  // the machine type and the OS id were found after their lists started.
  bool inInstance = false;
  bool machineListSeen = false;
  bool osListSeen = false;
  bool machineFound = false;
  bool osFound = false;
  // The first values of the descriptor's Version and IdentifyingNumber.
  std::string version;
  std::string identifying;
  std::string identifyingLine;  // the raw line it was taken from
};

namespace {

// The first value of a property of the descriptor instance: the text between
// the first ">" and the next "<" of the line after the property's own line.
class DescriptorPropertyScan {
 public:
  // The pattern includes both quotes, so "Version" does not match a property named "VersionInfo".
  explicit DescriptorPropertyScan(const std::string& property)
      : propertyStart_("NAME=\"" + property + "\"") {}
  // Looks at the next line; true once the value (perhaps "") is known.
  bool Feed(const std::string& line, std::string& value, std::string& rawLine) {
    if (done_) return true;
    if (inProperty_) {
      // A property closed before any value line gives no value; the search resumes, so a later
      // property of the same name in the instance can still supply one.
      if (contains(line, "</PROPERTY")) {
        inProperty_ = false;
        return false;
      }
      // The line after the property line is its value line even when it yields nothing:
      // "<VALUE>1.0" has no "<" after its ">", so value keeps what it held.
      done_ = true;
      rawLine = line;
      size_t open = line.find('>');
      size_t close = open == std::string::npos ? open : line.find('<', open + 1);
      // For "<VALUE>1.00</VALUE>" open is 6 and close is 11, giving substr(7, 4), which is "1.00".
      if (close != std::string::npos) value = line.substr(open + 1, close - open - 1);
      return true;
    }
    if (contains(line, kInstanceStart) && contains(line, kDescriptorClass)) {
      inInstance_ = true;
    } else if (inInstance_ && contains(line, "</INSTANCE")) {
      inInstance_ = false;
    } else if (inInstance_ && contains(line, propertyStart_)) {
      inProperty_ = true;
    }
    return false;
  }

 private:
  std::string propertyStart_;
  bool inInstance_ = false;
  bool inProperty_ = false;
  bool done_ = false;
};

PackFileScan scanPackFile(const std::string& path, const std::string& osId,
                          const std::string& machineType) {
  PackFileScan scan;
  // An empty target counts as found from the start, so no list has to mention it.
  scan.osFound = osId.empty();
  scan.machineFound = machineType.empty();
  bool descriptorDone = false;
  DescriptorPropertyScan version("Version");
  DescriptorPropertyScan identifying("IdentifyingNumber");
  std::string unused;
  // readable is false only when the file cannot be read; a file that never meets all five stop
  // conditions, such as one with no update element, is read to its end.
  scan.readable = ForEachPackTextLine(path, [&](const std::string& line) {
    if (contains(line, "SystemUpdateElement")) scan.element = true;
    if (contains(line, kDescriptorClass)) scan.descriptorClass = true;
    const bool versionKnown = version.Feed(line, scan.version, unused);
    const bool identifyingKnown = identifying.Feed(line, scan.identifying, scan.identifyingLine);
    if (!descriptorDone) {
      // A line naming "VMware ESXi" opens the instance as well, with no INSTANCE tag needed.
      if ((contains(line, kInstanceStart) && contains(line, kDescriptorClass)) ||
          contains(line, "VMware ESXi")) {
        scan.inInstance = true;
      }
      if (scan.inInstance) {
        // The marks are set before the searches on the same line, so a list line that also holds
        // its value, such as one ending in <VALUE>203</VALUE>, matches at once.
        if (contains(line, "applicableMachineTypes")) scan.machineListSeen = true;
        if (contains(line, "applicableOperatingSystems")) scan.osListSeen = true;
        // The marks stay set, so every later line of the instance is searched.
        if (scan.machineListSeen && contains(line, machineType)) scan.machineFound = true;
        // This is a plain substring search: OS id "302" is found in "3025", and once both marks
        // are set either target is found on the other list's lines too.
        if (scan.osListSeen && contains(line, osId)) scan.osFound = true;
        // Only the end of the instance closes the descriptor test; a list that starts after it is
        // not searched.
        if (contains(line, "/INSTANCE")) descriptorDone = true;
      }
    }
    // Once all is known no later line changes it: a pack's descriptor comes
    // first, and the tens of megabytes of updates after it are not read.
    return !(scan.element && scan.descriptorClass && versionKnown && identifyingKnown && descriptorDone);
  });
  return scan;
}

}  // namespace

QLPKValidator::QLPKValidator(const std::vector<std::string>& directories,
                             NORXZPK20::ILogger* logger)
    : directories_(directories),
      logger_(logger != nullptr ? logger : NORXZPK20::TRootObject::GetCoreLogger()) {
  // Keeps directories_ non-empty, which validate relies on when it takes front() for the
  // latest-only modes.
  if (directories_.empty()) directories_.push_back(".");
}

void QLPKValidator::setSystemInfo(const std::string& machineType, const std::string& osId,
                                  const std::string& architecture) {
  machineType_ = machineType;
  osId_ = osId;
  architecture_ = architecture;
}

std::string QLPKValidator::getErrorString() const {
  std::string text;
  // Every path, the last included, is followed by a blank, so a single error "d/" gives "d/ ";
  // with no errors the result is "".
  for (const std::string& error : errors_) text += error + " ";
  return text;
}

bool QLPKValidator::validate(int mode) {
  logger_->Log(4, "QLPKValidator::validate mode=" + std::to_string(mode) +
                      " (0=QLPK,1=latest,2=both)");
  // Modes 2 and 3 look at every entry: one whose name contains ".xml" is judged as a single file,
  // any other as a directory.
  if (mode == kDescriptor || mode == kDescriptorOrLatest) {
    for (const std::string& directory : directories_) {
      logger_->Log(4, "QLPKValidator::validate working path = " + directory);
      if (namesXmlFile(directory)) {
        validateFile(directory);
      } else {
        validateDirectory(directory, mode);
      }
    }
  } else if (mode == 0 || mode == kLatestOnly) {
    validateLatest(directories_.front());
  }
  if (!errors_.empty()) {
    logger_->Log(2, "QLPKValidator::validate() encountered errors " + getErrorString());
    return false;
  }
  return true;
}

// A given ".xml" file: a descriptor for this machine, or a content package.
void QLPKValidator::validateFile(const std::string& path) {
  // Splits at the last separator and keeps it on the directory: "packs/my_pack.xml" gives "packs/"
  // and "my_pack.xml", and a bare name gives directory "", which resolvePath treats as "./".
  size_t cut = path.rfind(separator());
  std::string directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string runpath = joinPath(resolvePath(directory), name);
  logger_->Log(4, "QLPKValidator::validate runpath = " + runpath);
  // Read once for both tests.
  const bool xml = namesXmlFile(runpath);
  // Both tests share this one scan; a path without ".xml" gets the unreadable default scan and
  // fails both.
  const PackFileScan scan = xml ? scanPackFile(runpath, osId_, machineType_) : PackFileScan{};
  // The descriptor test comes first; with both targets empty any readable file passes it, because
  // descriptorFits checks only the found flags.
  if (xml && descriptorFits(runpath, scan, osId_, machineType_)) {
    logger_->Log(4, "QLPKValidator::validate Found QLPK in " + runpath);
    validPaths_.push_back(runpath);
  } else if (xml && isFixScan(runpath, scan)) {
    logger_->Log(4, "QLPKValidator::validate Found latest content packages in " + runpath);
    validPaths_.push_back(runpath);
  } else {
    logger_->Log(1, "QLPKValidator::validate No QLPK or updates found in " + runpath);
    errors_.push_back(runpath);
  }
}

void QLPKValidator::validateDirectory(const std::string& directory, int mode) {
  std::string runpath = resolvePath(directory);
  // The trailing separator is needed because the chosen descriptor's name is appended directly
  // below.
  if (!endsWithSeparator(runpath)) runpath += separator();
  if (mode == kDescriptorOrLatest) {
    logger_->Log(4, "QLPKValidator::validate runpath=" + runpath);
  }
  // findSup has tested the name lower-cased; the file keeps its own name.
  // findSup returns only a descriptor that fits: it is not read again.
  std::string sup = findSup(runpath);
  if (!sup.empty()) {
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
  // Only a path that does not start with the separator is resolved against the working directory;
  // an absolute one is used as given.
  if (runpath.compare(0, separator().size(), separator()) != 0) runpath = resolvePath(runpath);
  validPaths_ = findFixes(runpath);
  if (validPaths_.empty()) {
    logger_->Log(4, "QLPKValidator::validate ERROR: No latest updates found in " + runpath);
    errors_.push_back(runpath);
  } else {
    logger_->Log(2, "Valid content packages found in " + runpath);
  }
}

bool QLPKValidator::namesXmlFile(const std::string& path) {
  // The search covers the whole path, so a directory part such as "a.xml/" or a name such as
  // "x.xml.bak" also qualifies.
  return contains(NORXZPK20::ToLowerAscii(path), ".xml");
}

bool QLPKValidator::isSup(const std::string& path) const {
  if (path.empty() || !namesXmlFile(path)) return false;
  // Only whether some line names the descriptor class: the scan ends there.
  bool descriptor = false;
  // Any line naming the class counts, inside an instance or not; the target machine is not
  // checked, and an unreadable file gives false.
  ForEachPackTextLine(path, [&](const std::string& line) {
    descriptor = contains(line, kDescriptorClass);
    return !descriptor;
  });
  return descriptor;
}

bool QLPKValidator::isFix(const std::string& path) const {
  if (path.empty() || !namesXmlFile(path)) return false;
  return isFixScan(path, scanPackFile(path, osId_, machineType_));
}

bool QLPKValidator::isFixScan(const std::string& path, const PackFileScan& scan) const {
  if (!scan.readable) return false;
  // When descriptorClass stays false the scan never stops early, so this judges the whole file; a
  // file naming both the element and the descriptor class is not a content package.
  bool fix = scan.element && !scan.descriptorClass;
  logger_->Log(4, "QLPKValidator::isFix() " + path +
                      (fix ? " is a content package." : " is not a content package."));
  return fix;
}

bool QLPKValidator::searchSup(const std::string& path, const std::string& osId,
                              const std::string& machineType) const {
  if (!namesXmlFile(path)) return false;
  return descriptorFits(path, scanPackFile(path, osId, machineType), osId, machineType);
}

bool QLPKValidator::descriptorFits(const std::string& path, const PackFileScan& scan,
                                   const std::string& osId,
                                   const std::string& machineType) const {
  if (!scan.readable) {
    logger_->Log(2, "QLPKValidator::searchSup() Error opening file " + path);
    return false;
  }
  if (scan.osFound && scan.machineFound) {
    logger_->Log(4, "QLPKValidator::searchSup() Using QLPK:" + path);
    return true;
  }
  // The log shows the instance and list marks rather than the found flags, so all of them can read
  // true while the file does not fit.
  logger_->Log(2, "QLPKValidator::searchSup() " + path +
                      " is not a QLPK.  Check the following status.. find QLPK Instance=" +
                      boolText(scan.inInstance) + " find MT=" + boolText(scan.machineListSeen) +
                      " find applicable OS=" + boolText(scan.osListSeen) +
                      " looking for machinetype=" + machineType + " looking for OS=" + osId);
  return false;
}

std::string QLPKValidator::descriptorVersion(const std::string& path,
                                             const PackFileScan& scan) const {
  if (!scan.readable) logger_->Log(1, "QLPKValidator::supVersion() unable to open " + path);
  logger_->Log(4, "QLPKValidator::supVersion() returns version of " + path + "=" + scan.version);
  return scan.version;
}

std::string QLPKValidator::descriptorBuildID(const std::string& path,
                                             const PackFileScan& scan) const {
  if (!scan.readable) logger_->Log(1, "QLPKValidator::supBuildID() unable to open " + path);
  if (!scan.identifyingLine.empty()) {
    logger_->Log(4, "QLPKValidator::supBuildID() raw identifying=" + scan.identifyingLine);
  }
  std::string build = buildPartOf(scan.identifying);
  logger_->Log(4, "QLPKValidator::supBuildID() returns version of " + path + "=" + build);
  return build;
}

std::string QLPKValidator::supVersion(const std::string& path) const {
  // Empty and non-XML paths are rejected before any read; each call scans the file again, so
  // asking for both the version and the build reads it twice.
  if (path.empty() || !namesXmlFile(path)) return "";
  return descriptorVersion(path, scanPackFile(path, osId_, machineType_));
}

std::string QLPKValidator::supBuildID(const std::string& path) const {
  if (path.empty() || !namesXmlFile(path)) return "";
  return descriptorBuildID(path, scanPackFile(path, osId_, machineType_));
}

std::string QLPKValidator::findSup(const std::string& directory) const {
  std::optional<std::vector<std::string>> names = listDirectory(directory);
  if (!names) {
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
    if (!contains(NORXZPK20::ToLowerAscii(name), "qlpk_") || !namesXmlFile(name)) continue;
    logger_->Log(4, "QLPKValidator::findSup() searchfile=" + name);
    const PackFileScan scan = scanPackFile(path, osId_, machineType_);  // the one read
    if (!descriptorFits(path, scan, osId_, machineType_)) continue;
    std::string version = descriptorVersion(path, scan);
    std::string build = descriptorBuildID(path, scan);
    // The first fitting file is taken outright; a later one replaces it only with a greater
    // version, or with an equal version and a greater build part, so a full tie keeps the file
    // listed first.
    if (!best.empty()) {
      // Versions are compared as VersionValue, so in the tests 1.10 beats 1.9.
      int order = VersionValue(bestVersion).compare(version, false);
      bool newer = order < 0 || (order == 0 && VersionValue(bestBuild).compare(build, false) < 0);
      if (!newer) continue;
    }
    best = name;
    bestVersion = version;
    bestBuild = build;
  }
  return best;
}

std::vector<std::string> QLPKValidator::findFixes(const std::string& directory) const {
  std::vector<std::string> fixes;
  std::optional<std::vector<std::string>> names = listDirectory(directory);
  if (!names) return fixes;
  // No name prefix is needed here: each non-directory entry whose path contains ".xml" and whose
  // scan shows a content package is returned, in listing order.
  for (const std::string& name : *names) {
    std::string path = joinPath(directory, name);
    if (isDirectoryEntry(path)) continue;
    if (namesXmlFile(path) && isFixScan(path, scanPackFile(path, osId_, machineType_))) {
      fixes.push_back(path);
    }
  }
  return fixes;
}

std::string QLPKValidator::getWorkingDir() const {
  std::optional<std::string> portable = TOSSpecific::GetEnv("ORX_PORTABLE_EXEC_DIR");
  if (portable && !portable->empty()) return *portable;
  try {
    return TOSSpecific::GetProgramDir();
  } catch (const TZPKException& e) {
    logger_->Log(2, std::string("QLPKValidator::getWorkingDir(): GetModuleFileName encountered "
                                "errors :") + e.what() + "\n");
    // On failure the error is logged and "" is returned, so resolvePath relocates against an empty
    // directory.
    return "";
  }
}

std::string QLPKValidator::resolvePath(const std::string& path) const {
  // An empty path becomes "." plus the separator, so under "/opt/portable" it resolves to
  // "/opt/portable/./".
  std::string relative = path.empty() ? "." + separator() : path;
  return TOSSpecific::RelocateRelativePath(getWorkingDir(), relative);
}
