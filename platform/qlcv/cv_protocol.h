#pragma once
// The command protocol between the chassis library and a management module,
// over one SSH exec channel per command (the login is the module's user and
// password).
//
// - Command text: "qlcv-1 <verb>", verb one of inventory, update-mm,
//   update-io. It never holds a parameter, so no secret is in it.
// - Standard input: "key=value" lines, one empty line, then the payloads
//   (image files) back to back; the lines "payloads=<n>" and
//   "payload<i>-size=<bytes>" (i from 1) describe them. Values hold no line
//   end and no zero byte.
// - Standard output: reply lines "print <text>", "log <level> <text>",
//   "mm <main version>\t<boot version>" and
//   "module <bay>\t<type>\t<version>" (type empty for an empty bay).
// - Exit status: 0, or a status of cv_status.h.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qlcv {

inline constexpr const char kProtocolPrefix[] = "qlcv-1 ";
inline constexpr int kDefaultModulePort = 6090;
// The largest image either side takes.
inline constexpr size_t kMaxImageBytes = 64u << 20;

using CVFields = std::map<std::string, std::string>;

// False when a value could not travel as one line.
bool isFieldValueSafe(const std::string& value);

// The standard input of a command; nullopt when a key or value is unsafe.
std::optional<std::string> encodeRequestInput(const CVFields& fields, const std::vector<std::string>& payloads);

// Splits a command's standard input; false when it is malformed.
bool decodeRequestInput(const std::string& input, CVFields& fields, std::vector<std::string>& payloads);

// One reply line, without its line end.
struct CVReplyLine {
  enum class Kind { kPrint, kLog, kMm, kModule, kUnknown };
  Kind kind = Kind::kUnknown;
  int level = 0;                    // kLog
  std::string text;                 // kPrint, kLog
  std::vector<std::string> fields;  // kMm, kModule: the tab-separated values
};

CVReplyLine parseReplyLine(const std::string& line);
std::string printLine(const std::string& text);
std::string logLine(int level, const std::string& text);
std::string mmLine(const std::string& mainVersion, const std::string& bootVersion);
std::string moduleLine(int bay, const std::string& type, const std::string& version);

}  // namespace qlcv
