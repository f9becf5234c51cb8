#include "platform/property_files/property_files.h"

#include "platform/zpkos/os_specific.h"
#include "platform/text/text.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::vector<std::string> readLines(const std::string& path) {
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader(path, false);
  } catch (const TZPKException&) {
    return {};
  }
  return NORXZPK20::SplitLines(text);
}

std::string trimBlanks(const std::string& text) { return NORXZPK20::Trim(text, " \t"); }

std::string currentDirectoryForLog() {
  try {
    return TOSSpecific::GetCurrentDir();
  } catch (const TZPKException& e) {
    return std::string("(unknown: ") + e.what() + ")";
  }
}

}  // namespace

const std::vector<std::string>& acquisitionDataFiles() {
  static const std::vector<std::string> files = {"zltBase.properties", "zltConnect.properties", "wsTrace.properties",
                                                 "serviceProviderORX.xml", "TrustList.pem"};
  return files;
}

bool copyFileToDirectory(const std::string& name, const std::string& dir) {
  if (!TOSSpecific::FileExists(name)) return false;
  try {
    return TOSSpecific::CopyFile(name, joinPath(dir, name));
  } catch (const TZPKException&) {
    return false;
  }
}

std::string propertyDirectory(const std::string& logDir) {
  std::string d = logDir;
  for (char& c : d) {
    if (c == '\\') c = '/';
  }
  if (d.empty() || d.back() != '/') d += "/";
  return d;
}

void rewritePropertyFile(const std::string& path, const std::vector<PropertyRewrite>& rules) {
  std::string out;
  for (std::string& line : readLines(path)) {
    for (const PropertyRewrite& rule : rules) {
      if (line.rfind(rule.prefix, 0) == 0) {
        line = rule.replacement;
        break;
      }
    }
    out += line + "\n";
  }
  TOSSpecific::WriteFileAtomic(path, out);
}

void configureServiceProviderUrl(const std::string& logDir, const PropertyLog& log) {
  std::optional<std::string> fsp = TOSSpecific::GetEnv("QLPKI_FSP");
  if (!fsp) return;
  if (fsp->find_first_of("\r\n") != std::string::npos) {
    if (log) log(1, "configureServiceProviderUrl() QLPKI_FSP holds a line end and is not used");
    return;
  }
  std::string key = kServiceLocationKey;
  try {
    rewritePropertyFile(propertyDirectory(logDir) + "zltConnect.properties", {{key, key + " = " + *fsp}});
  } catch (const TZPKException& e) {
    if (log) log(1, std::string("configureServiceProviderUrl() ") + e.what());
  }
}

void deleteZltLogs(const std::string& dir) {
  std::vector<std::string> names;
  try {
    names = TOSSpecific::ListDir(dir);
  } catch (const TZPKException&) {
    return;
  }
  for (const std::string& name : names) {
    if (name.rfind("zlt", 0) == 0 && name.find(".log", 3) != std::string::npos) {
      TOSSpecific::DeleteFile(joinPath(dir, name));
    }
  }
}

void configureTraceProperties(const std::string& logDir) {
  std::string d = propertyDirectory(logDir);
  deleteZltLogs(d);
  TOSSpecific::DeleteFile(d + "wsTrace.log");
  try {
    rewritePropertyFile(d + "zltBase.properties", {{"LOG_DIR", "LOG_DIR = " + d},
                                                   {"CONNECTIVITY_CONFIG_DIR", "CONNECTIVITY_CONFIG_DIR = " + d},
                                                   {"INVENTORY_COLLECTION_CONFIG_DIR",
                                                    "INVENTORY_COLLECTION_CONFIG_DIR = " + d},
                                                   {"WS_TRACE_PROP_FILE", "WS_TRACE_PROP_FILE = " + d + "wsTrace.properties"}});
    rewritePropertyFile(d + "wsTrace.properties", {{"traceFileName", "traceFileName = " + d + "wsTrace.log"}});
  } catch (const TZPKException&) {
    // The acquisition library reports unusable settings itself.
  }
}

void prepareAcquisitionDataFiles(const std::string& logDir, const PropertyLog& log) {
  // A missing file does not stop the preparation, but the acquisition then
  // fails without knowing why: the log names the files and where they were
  // looked for.
  std::string missing;
  std::string failed;
  for (const std::string& name : acquisitionDataFiles()) {
    if (copyFileToDirectory(name, logDir)) continue;
    std::string& list = TOSSpecific::FileExists(name) ? failed : missing;
    list += (list.empty() ? "" : ", ") + name;
  }
  if (log && !missing.empty()) {
    log(1, "prepareAcquisitionDataFiles() data files not found in the current directory " +
               currentDirectoryForLog() + ": " + missing);
  }
  if (log && !failed.empty()) {
    log(1, "prepareAcquisitionDataFiles() data files not copied to " + logDir + ": " + failed);
  }
  configureServiceProviderUrl(logDir, log);
  configureTraceProperties(logDir);
}

std::optional<std::string> readPropertyValue(const std::string& path, const std::string& key) {
  for (const std::string& line : readLines(path)) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (trimBlanks(line.substr(0, equals)) == key) return trimBlanks(line.substr(equals + 1));
  }
  return std::nullopt;
}
