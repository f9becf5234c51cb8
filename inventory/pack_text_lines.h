#pragma once
// The line reader of the update-pack text scans (the validator's descriptor
// tests and the query's id scan): they look at the XML line by line without
// parsing it.

#include <optional>
#include <string>
#include <vector>

// The lines of a text, each without its line feed and one trailing "\r".
std::vector<std::string> SplitPackTextLines(const std::string& text);
// The file's lines as SplitPackTextLines gives them; nothing when the file
// cannot be read.
std::optional<std::vector<std::string>> ReadPackTextLines(const std::string& path);

// The update id of update XML by a line scan that needs no parsing: the
// first "<VALUE>" (up to its "</VALUE>", over several lines when needed) of
// the identificationCode property of an ORXTAM_SystemUpdateElement
// instance, trimmed; "" when there is none.
std::string ScanUpdateId(const std::vector<std::string>& lines);
