/*
 * Reads one package XML by scanning its lines for markers instead of parsing it as XML. load()
 * first runs isGKPXml(), which both decides whether the file is a package and stores its version.
 * It then splits the path into a directory that keeps its trailing separator and a name without
 * ".xml". Last, parseSupportLists() fills the platform entries by position. isSupported() and the
 * version comparisons read only what load() stored, so callers check isValid() before using a
 * loaded object.
 */
#include "gkptool/gkp.h"

#include <algorithm>

#include "gkptool/gkp_text.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace gkptool {
namespace {

using NORXZPK20::TOSSpecific;

// Matches the default version_ in the header; load() treats a version still equal to it as "no
// package".
const char kNoVersion[] = "0.00";

bool has(const std::string& line, const char* marker) {
  return line.find(marker) != std::string::npos;
}

// The lines of a file; an unreadable file has none and reports false.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
  try {
    lines = NORXZPK20::SplitLines(TOSSpecific::CaptureFileLoader(path, false));
    return true;
  } catch (const NORXZPK20::TZPKException&) {
    lines.clear();
    return false;
  }
}

// The `width` characters after the first ">" of a value line.
std::string valueAfterTag(const std::string& line, size_t width) {
  size_t gt = line.find('>');
  // Example: "<VALUE>7979</VALUE>" with width 4 gives "7979". A line with no '>' gives an empty
  // string.
  return gt == std::string::npos ? std::string() : safeSubstr(line, gt + 1, width);
}

}  // namespace

// Entries, version and validity are reset first, so a failed load of a reused object
// (findLatestGKP's `work`) never keeps the previous package looking valid; name and directory are
// not reset.
void GKP::load(const std::string& path) {
  entries_.clear();
  version_ = kNoVersion;
  valid_ = false;
  // A file marked as a package whose version line was never found keeps "0.00" and is rejected, as
  // is one whose version actually reads "0.00".
  if (!isGKPXml(path) || version_ == kNoVersion) return;
  size_t slash = path.rfind(TOSSpecific::kFileSeparator);
  // Example: "/d/x/orx_utl_gkp_1.xml" gives directory "/d/x/" and name "orx_utl_gkp_1". The ".xml"
  // search here is case-sensitive, so "A.XML" keeps its whole file name as the name.
  directory_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t ext = file.rfind(".xml");
  name_ = ext == std::string::npos ? file : file.substr(0, ext);
  parseSupportLists(path);
  valid_ = true;
}

bool GKP::isGKPXml(const std::string& path) {
  // The test is on the lower-cased path; the file is opened by its own name.
  std::string lower = NORXZPK20::ToLowerAscii(path);
  if (lower.empty() || !has(lower, ".xml")) return false;
  std::vector<std::string> lines;
  if (!readLines(path, lines)) return false;
  // Each "after" flag records that a property's name line was seen, so that the lines that follow
  // are read as that property's value; all three clear at "</PROPERTY". Nothing is looked at until
  // the update-element instance opens.
  bool inInstance = false, afterElementId = false, afterVersion = false, afterCategory = false;
  bool isPackage = false;
  for (const std::string& line : lines) {
    if (has(line, "INSTANCE CLASSNAME=") && has(line, "ORXTAM_SystemUpdateElement"))
      inInstance = true;
    if (inInstance && has(line, "NAME=\"SoftwareElementID\""))
      afterElementId = true;
    else if (afterElementId && has(line, "GKP"))
      isPackage = true;
    if (inInstance && has(line, "NAME=\"Version\"")) {
      afterVersion = true;
    } else if (afterVersion && inInstance) {
      size_t at = line.find("Version");
      // Skips the 7 letters of "Version" plus one character and keeps 4: "Version 1.20" gives
      // "1.20". Only a later line inside the same property is read, never the NAME line itself.
      if (at != std::string::npos) version_ = safeSubstr(line, at + 8, 4);
    }
    if (has(line, "NAME=\"category\"") && inInstance)
      afterCategory = true;
    else if (afterCategory && inInstance && has(line, "GKP"))
      isPackage = true;
    if (inInstance && has(line, "</PROPERTY")) afterCategory = afterVersion = afterElementId = false;
    // Only the first update-element instance counts; the scan ends at its closing tag.
    if (inInstance && has(line, "</INSTANCE")) break;
  }
  return isPackage;
}

void GKP::parseSupportLists(const std::string& path) {
  std::vector<std::string> lines;
  readLines(path, lines);
  // Arrays are read in a single pass, and values are placed by index into the entries made from
  // the machine-type array, so OS and architecture values must come after it. An OS array placed
  // first hits osValues == machineTypes (both 0) and stops at once. Any malformed value line or
  // surplus value ends parsing, keeping what was read. An unreadable file yields no entries, and a
  // missing OS or architecture value stays 0.
  size_t machineTypes = 0, osValues = 0, archValues = 0;
  bool inMachineTypes = false, inOS = false, inArch = false;
  for (const std::string& line : lines) {
    if (has(line, "PROPERTY.ARRAY NAME=") && has(line, "orderedMachineTypeList")) {
      inMachineTypes = true;
      continue;
    }
    if (inMachineTypes) {
      if (has(line, "/PROPERTY.ARRAY")) { inMachineTypes = false; continue; }
      if (has(line, "VALUE.ARRAY")) continue;
      if (!has(line, "<VALUE>") || !has(line, "</VALUE>")) return;
      entries_.push_back({valueAfterTag(line, 4), 0, 0});
      ++machineTypes;
    }
    if (has(line, "PROPERTY.ARRAY NAME=") && has(line, "orderedOSList")) {
      inOS = true;
      continue;
    }
    if (inOS) {
      if (has(line, "/PROPERTY.ARRAY")) { inOS = false; continue; }
      if (has(line, "VALUE.ARRAY")) continue;
      if (!has(line, "<VALUE>") || !has(line, "</VALUE>") || osValues == machineTypes) return;
      // Takes 3 characters as an integer: "<VALUE>203</VALUE>" gives 203. For architecture, one
      // character: "<VALUE>2</VALUE>" gives 2.
      entries_[osValues++].osCode = static_cast<int>(leadingInteger(valueAfterTag(line, 3)));
    }
    if (has(line, "PROPERTY.ARRAY NAME=") && has(line, "orderedOSArchitectureList")) {
      inArch = true;
      continue;
    }
    if (inArch) {
      if (has(line, "/PROPERTY.ARRAY")) { inArch = false; continue; }
      if (has(line, "VALUE.ARRAY")) continue;
      if (!has(line, "<VALUE>") || !has(line, "</VALUE>") || archValues == machineTypes) return;
      entries_[archValues++].archCode = static_cast<int>(leadingInteger(valueAfterTag(line, 1)));
    }
  }
}

// An invalid package never matches. "ignore" relaxes only the machine type; OS and architecture
// must still match exactly.
bool GKP::isSupported(const std::string& machineType, int osCode, int archCode) const {
  if (!valid_) return false;
  bool anyMachine = machineType == "ignore";
  return std::any_of(entries_.begin(), entries_.end(), [&](const GKPPlatformEntry& e) {
    return (anyMachine || e.machineType == machineType) && e.osCode == osCode &&
           e.archCode == archCode;
  });
}

// Numeric comparison: "1.20" against "1.05" gives 1. Against a default object ("0.00"), any
// positive version gives 1. "1.2" and "1.20" compare 0, although operator== below compares the
// texts and the names.
int GKP::compareVersion(const GKP& other) const {
  double mine = leadingDecimal(version_), theirs = leadingDecimal(other.version_);
  return mine > theirs ? 1 : mine < theirs ? -1 : 0;
}

bool GKP::operator==(const GKP& other) const {
  return version_ == other.version_ && name_ == other.name_;
}

}  // namespace gkptool
