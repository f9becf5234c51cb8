// libFuzzer target for the text the query reads without an XML parser: the
// exceptions file, the update-id scan of update files, driver-file entries
// with their name patterns, and the dotted version of a version text.
// Nothing may crash or throw; two invariants are checked on the way: name
// matching is symmetric, and the duplicate index finds what a walk over the
// kept updates finds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "inventory/dotted_version.h"
#include "inventory/driver_file_entries.h"
#include "inventory/duplicate_updates.h"
#include "base/pack_text_lines.h"
#include "inventory/update_exceptions.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitPackTextLines(text);

  std::string id = ScanUpdateId(lines);
  Check(id.empty() || (!IsBlank(id.front()) && !IsBlank(id.back())));

  std::vector<UpdateException> exceptions = ParseUpdateExceptions(text);
  ExceptionSubject subject{"7979", {lines.begin(), lines.end()},
                           [&lines](const std::string& p) { return lines.empty() ? p : lines[0]; }};
  (void)FirstExceptionIds(exceptions, subject);

  // Each line an update: its driver files are the line's expansions.
  std::deque<std::string> texts;  // what the candidates view; it outlives `kept`
  KeptUpdates kept;
  std::vector<std::pair<KeptUpdates::Handle, DuplicateCandidate>> walk;
  for (size_t i = 0; i < lines.size() && i < 32; ++i) {
    DuplicateCandidate u;
    u.id = std::string_view(lines[i]).substr(0, 8);
    u.category = lines[i].size() % 2 == 0 ? "even" : "odd";
    u.type = "3";
    for (std::string& expanded : expandDriverFileEntry(lines[i])) u.driverFiles.push_back(texts.emplace_back(std::move(expanded)));
    if (u.driverFiles.size() > 1 && u.driverFiles[0].empty()) u.driverFiles.clear();
    if (i % 5 == 4) u.exceptionIds = {std::string_view(lines[i - 1]).substr(0, 3)};
    if (!walk.empty()) {
      for (std::string_view a : u.driverFiles) {
        for (std::string_view b : walk.back().second.driverFiles) {
          Check(matchNamePattern(getDriverName(a), getDriverName(b)) ==
                matchNamePattern(getDriverName(b), getDriverName(a)));
        }
      }
    }
    KeptUpdates::Handle expected = KeptUpdates::kNone;
    for (const auto& [h, k] : walk) {
      if (k.category == u.category && isDuplicate(u, k)) {
        expected = h;
        break;
      }
    }
    Check(kept.findDuplicate(u) == expected);
    if (expected == KeptUpdates::kNone) walk.emplace_back(kept.keep(u), u);
  }

  (void)extractDottedVersion(text.substr(0, 600));
  return 0;
}
