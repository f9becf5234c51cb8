#pragma once
// The line reader of the update-pack text scans (the validator's descriptor
// tests and the query's id scan): they look at the XML line by line without
// parsing it.

#include <optional>
#include <string>
#include <vector>

// The file's lines, each without its line feed and one trailing "\r";
// nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadPackTextLines(const std::string& path);
