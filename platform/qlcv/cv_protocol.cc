/*
 * Builds and parses the text of the command protocol. encodeRequestInput and decodeRequestInput
 * frame key=value fields and binary payloads as one standard-input stream, and parseReplyLine
 * reads the reply lines that printLine, logLine, mmLine and moduleLine write. Size headers mark
 * where each payload ends, not delimiters, so payloads may hold any bytes while keys and values
 * must stay on one line. parseSize and splitTabs are the helpers that both directions share.
 */
#include "platform/qlcv/cv_protocol.h"

#include <charconv>

namespace qlcv {

namespace {

// Accepts only a whole string of decimal digits that fits size_t. from_chars takes no sign or
// blank, so "-1", " 1", "12x" and the empty string all fail.
bool parseSize(const std::string& text, size_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Always returns at least one field: "a\t\tb" gives "a", "", "b", and "" gives one empty field. On
// the last field tab is npos, so substr takes the rest of the text.
std::vector<std::string> splitTabs(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    fields.push_back(text.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

bool isFieldValueSafe(const std::string& value) {
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::optional<std::string> encodeRequestInput(const CVFields& fields, const std::vector<std::string>& payloads) {
  std::string input;
  for (const auto& [key, value] : fields) {
    // A key holding '=' or a line end would split differently on decode, so the whole request is
    // refused rather than escaped.
    if (key.empty() || key.find('=') != std::string::npos || !isFieldValueSafe(key) || !isFieldValueSafe(value)) {
      return std::nullopt;
    }
    input += key + "=" + value + "\n";
  }
  // For example, fields {bay=3} and one payload "ab" give
  // "bay=3\npayloads=1\npayload1-size=2\n\nab".
  input += "payloads=" + std::to_string(payloads.size()) + "\n";
  for (size_t i = 0; i < payloads.size(); ++i) {
    input += "payload" + std::to_string(i + 1) + "-size=" + std::to_string(payloads[i].size()) + "\n";
  }
  input += "\n";
  for (const std::string& payload : payloads) input += payload;
  return input;
}

bool decodeRequestInput(const std::string& input, CVFields& fields, std::vector<std::string>& payloads) {
  fields.clear();
  payloads.clear();
  size_t at = 0;
  for (;;) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) return false;
    std::string line = input.substr(at, end - at);
    at = end + 1;
    // The first empty line ends the header, and the payload bytes start at `at`.
    if (line.empty()) break;
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    // A value may hold '=' because the key ends at the first one. A repeated key keeps its last
    // value.
    fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  size_t count = 0;
  // operator[] inserts an empty value for a missing key, and parseSize rejects that value. At most
  // 16 payloads are taken.
  if (!parseSize(fields["payloads"], count) || count > 16) return false;
  for (size_t i = 1; i <= count; ++i) {
    size_t size = 0;
    // Comparing with the bytes left, instead of adding the size to `at`, keeps the sum from
    // overflowing.
    if (!parseSize(fields["payload" + std::to_string(i) + "-size"], size) || size > input.size() - at) {
      return false;
    }
    payloads.push_back(input.substr(at, size));
    at += size;
  }
  // Bytes left over after the last payload make the input malformed.
  return at == input.size();
}

CVReplyLine parseReplyLine(const std::string& line) {
  CVReplyLine reply;
  size_t blank = line.find(' ');
  std::string word = line.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (word == "print") {
    reply.kind = CVReplyLine::Kind::kPrint;
    reply.text = rest;
  } else if (word == "log") {
    size_t levelEnd = rest.find(' ');
    std::string level = rest.substr(0, levelEnd);
    size_t value = 0;
    // A level that is not a number from 0 to 100 leaves kind as kUnknown.
    if (!parseSize(level, value) || value > 100) return reply;
    reply.kind = CVReplyLine::Kind::kLog;
    reply.level = static_cast<int>(value);
    reply.text = levelEnd == std::string::npos ? "" : rest.substr(levelEnd + 1);
  } else if (word == "mm") {
    // The number of tab-separated fields decides the kind: two for mm here, three for module
    // below, else kUnknown.
    reply.fields = splitTabs(rest);
    if (reply.fields.size() == 2) reply.kind = CVReplyLine::Kind::kMm;
  } else if (word == "module") {
    reply.fields = splitTabs(rest);
    if (reply.fields.size() == 3) reply.kind = CVReplyLine::Kind::kModule;
  }
  return reply;
}

std::string printLine(const std::string& text) { return "print " + text; }
std::string logLine(int level, const std::string& text) { return "log " + std::to_string(level) + " " + text; }
std::string mmLine(const std::string& mainVersion, const std::string& bootVersion) {
  return "mm " + mainVersion + "\t" + bootVersion;
}
std::string moduleLine(int bay, const std::string& type, const std::string& version) {
  return "module " + std::to_string(bay) + "\t" + type + "\t" + version;
}

}  // namespace qlcv
