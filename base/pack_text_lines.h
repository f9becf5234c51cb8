#pragma once
// The line reader of the update-pack text scans (the validator's descriptor
// tests and the query's id scan): they look at the XML line by line without
// parsing it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The lines of a text, each without its line feed and one trailing "\r".
std::vector<std::string> SplitPackTextLines(const std::string& text);

// Lines longer than this are cut to it (no real pack text comes near).
constexpr std::size_t kMaxPackTextLine = 1u << 20;
// Hands the file's lines, as SplitPackTextLines gives them, to `visit` one
// at a time without holding the file; `visit` returns false to stop. False
// when the file cannot be read (missing, not a regular file, a read error).
bool ForEachPackTextLine(const std::string& path,
                         const std::function<bool(const std::string& line)>& visit);

// The update id of update XML by a line scan that needs no parsing: the
// first "<VALUE>" (up to its "</VALUE>", over several lines when needed) of
// the identificationCode property of an ORXTAM_SystemUpdateElement
// instance, trimmed; "" when there is none.
std::string ScanUpdateId(const std::vector<std::string>& lines);

// The same scan fed one line at a time, so a file is scanned without
// holding it: `feed` returns false once the id is complete.
class UpdateIdScanner {
 public:
  bool feed(const std::string& line);
  // The id so far, trimmed; a value still open at the end runs to the end.
  std::string id() const;

 private:
  bool inElement_ = false;
  bool inIdProperty_ = false;
  bool inValue_ = false;
  bool found_ = false;
  std::string value_;
};
