/*
 * Reads the exceptions file and finds the exception that applies to an update.
 * ParseUpdateExceptions feeds the text through WalkTemplateLines, opening an exception at each
 * non-empty header and adding entries while one is open. FirstExceptionIds tests each exception's
 * conditions in order through conditionHolds and returns the UidentificationCode values of the
 * first one where every condition holds. sameExceptionPrefix then checks whether two update ids
 * fall under the same one of those prefixes.
 */
#include "inventory/update_exceptions.h"

#include <algorithm>

#include "base/template_lines.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool conditionHolds(const std::string& key, const std::string& value,
                    const ExceptionSubject& update) {
  // The value must equal one whole blank-separated piece. For example, "8888  7979" splits into
  // "8888", "" and "7979", so 7979 matches.
  if (key == "UapplicableMachineType") {
    std::vector<std::string> types = splitOnBlanks(value);
    return std::find(types.begin(), types.end(), update.machineType) != types.end();
  }
  if (key == "UdriverFiles") {
    // An empty value is a prefix of every entry, so it holds for any update with at least one
    // driver-file entry.
    return std::any_of(update.driverFiles.begin(), update.driverFiles.end(),
                       [&value](std::string_view entry) { return startsWith(entry, value); });
  }
  // Any other key names a property behind its first character.
  std::string property = key.empty() ? std::string() : key.substr(1);
  return update.propertyText(property) == value;
}

}  // namespace

std::vector<UpdateException> ParseUpdateExceptions(std::string_view text) {
  std::vector<UpdateException> exceptions;
  bool anyHeader = false;
  bool open = false;
  WalkTemplateLines(text, {[&](const std::string& name) {
                             anyHeader = true;
                             // A header with the empty name closes the current exception, so the
                             // entries after it are dropped until the next named header.
                             open = !name.empty();
                             if (open) exceptions.emplace_back();
                           },
                           [&](const std::string&, std::string key, std::string value) {
                             // Entries arrive only under a non-empty header.
                             if (open) exceptions.back().emplace_back(std::move(key), std::move(value));
                           }});
  // The single empty exception has no conditions and no ids, so it applies to every update. A text
  // holding only "[]" gives no exception at all.
  if (!anyHeader) exceptions.emplace_back();
  return exceptions;
}

std::vector<std::string> splitOnBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    size_t blank = text.find(' ', from);
    // substr with npos takes the rest of the text, so the last piece, which may be empty, is
    // always pushed.
    pieces.push_back(text.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
    if (blank == std::string::npos) return pieces;
    from = blank + 1;
  }
}

bool sameExceptionPrefix(std::string_view idU, std::string_view idK, std::span<const std::string_view> ids) {
  for (std::string_view prefix : ids) {
    // Only the first prefix of idU decides. Later ids in the list are not looked at, even when
    // they would match both ids.
    if (startsWith(idU, prefix)) return startsWith(idK, prefix);
  }
  return false;
}

std::vector<std::string_view> FirstExceptionIds(const std::vector<UpdateException>& exceptions,
                                                const ExceptionSubject& update) {
  for (const UpdateException& exception : exceptions) {
    std::vector<std::string_view> ids;
    bool applies = true;
    for (const auto& [key, value] : exception) {
      if (key == "UidentificationCode") {
        ids.push_back(value);
      } else if (!conditionHolds(key, value, update)) {
        applies = false;
        break;
      }
    }
    // The returned views point into `exceptions`, so the caller must keep that vector alive while
    // using them.
    if (applies) return ids;
  }
  return {};
}
