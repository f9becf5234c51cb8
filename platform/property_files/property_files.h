#pragma once
// The acquisition property files. Before every acquisition, qlpki_cli and
// gkptool copy the shipped data files from the current directory (the
// program directory) into the run's log directory and point the directory
// settings in them at that directory; the acquisition library then reads its
// settings there. Property files are lines "key = value".
//
// Typical use (both programs):
//   prepareAcquisitionDataFiles(logDir, log);             // copies + rewrites
//   auto url = readPropertyValue(logDir + "/zltConnect.properties", kServiceLocationKey);

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Receives log lines: level (0 failures ... 4 details) and text.
using PropertyLog = std::function<void(int level, const std::string& text)>;

// The key of the update repository's location in zltConnect.properties.
inline constexpr const char* kServiceLocationKey = "_ORX.SP_LOCATION_URL";

// The shipped data files, in the order they are copied.
const std::vector<std::string>& acquisitionDataFiles();

// Copies the file `name` of the current directory into `dir` (replacing a
// file of that name, written atomically); false when it is missing or the
// copy fails.
bool copyFileToDirectory(const std::string& name, const std::string& dir);

// The log directory as the property files name it: every "\" turned into
// "/", ending with "/".
std::string propertyDirectory(const std::string& logDir);

// When QLPKI_FSP is set, the "_ORX.SP_LOCATION_URL" lines of
// zltConnect.properties in `logDir` become "_ORX.SP_LOCATION_URL = " + the
// value. A value holding a line end is refused (logged at level 1) and the
// file is left as it was.
void configureServiceProviderUrl(const std::string& logDir, const PropertyLog& log);

// Deletes the library's old logs "zlt*.log*" and "wsTrace.log" in `logDir`,
// then points the directory entries of zltBase.properties and the trace
// file entry of wsTrace.properties at it.
void configureTraceProperties(const std::string& logDir);

// Deletes every file of `dir` whose name matches "zlt*.log*"; failures are ignored.
void deleteZltLogs(const std::string& dir);

// The acquisition's preparation: the copies, then the two configure steps.
// Files missing in the current directory, or not copied, are logged at
// level 1 with the directory; they do not stop the preparation.
void prepareAcquisitionDataFiles(const std::string& logDir, const PropertyLog& log);

// One rewrite rule: a line beginning with `prefix` becomes `replacement`.
struct PropertyRewrite {
  std::string prefix;
  std::string replacement;
};

// Rewrites `path` line by line: each line is replaced by the first rule whose
// prefix it begins with; the file is written anew (atomically) with every
// line followed by a line end. A missing file is created empty.
void rewritePropertyFile(const std::string& path, const std::vector<PropertyRewrite>& rules);

// The value of the first line "key = value" (blanks around both trimmed)
// whose key equals `key`; nullopt when the file or the key is missing.
std::optional<std::string> readPropertyValue(const std::string& path, const std::string& key);
