/*
 * Scans the lines once, reading each OS id between the first and last colon with an atoi-like
 * parser and keeping the text after the last colon as the value. The line that matches `osId` ends
 * the scan, and an id 100 line seen before that point becomes the Windows default. The chosen
 * value is then cut by OS family, so a Windows id other than 104 ends with the default even when
 * it had a line of its own.
 */
#include "framework/update_id_file.h"

#include <climits>

namespace {

// The leading decimal number of the text as atoi reads it (blanks, sign,
// digits), saturated instead of overflowing; 0 when there is none.
long leadingNumber(const std::string& text) {
  // Leading white space is skipped; text that is all white space, or empty, reads as 0.
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  bool negative = false;
  // Either sign is stepped over, and only "-" makes the result negative.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the value passes (LONG_MAX - 9) / 10 it is pinned at LONG_MAX and stays there, so
    // "99999999999999999999999" reads as LONG_MAX and matches no 16-bit OS id.
    value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string beforeComma(const std::string& text) { return text.substr(0, text.find(',')); }

}  // namespace

std::string selectUpdateId(const std::vector<std::string>& lines, std::uint16_t osId,
                           std::uint16_t architecture, const std::string& previous) {
  std::string updateId = previous;
  std::string windowsDefault;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') continue;
    size_t first = line.find(':');
    if (first == std::string::npos) continue;
    size_t last = line.rfind(':');
    // With a single colon, last equals first and the id text is empty, so "a:b" reads as id 0 with
    // value "b".
    long id = leadingNumber(line.substr(first + 1, last > first ? last - first - 1 : 0));
    std::string value = line.substr(last + 1);
    if (id == osId) {
      updateId = value;
      // Later lines are never read, including an id 100 line that comes after this one.
      break;
    }
    if (id == 100) windowsDefault = value;
  }
  if (osId == 206 || osId == 207) {
    // Without a comma, find gives npos and the whole text stays; this also cuts `previous` when no
    // line matched.
    updateId = beforeComma(updateId);
  } else if (osId == 104) {
    size_t comma = updateId.find(',');
    if (architecture == 2) {
      // A 64-bit value without a comma is kept whole.
      updateId = comma == std::string::npos ? updateId : updateId.substr(comma + 1);
    } else {
      updateId = beforeComma(updateId);
    }
  } else if (osId >= 101 && osId <= 199) {
    // This replaces even a line of the OS's own, and it is empty when no id 100 line came before
    // the scan stopped.
    updateId = windowsDefault;
  }
  return updateId;
}
