// libFuzzer target for the reader of peer lines (remote hosts, the chassis
// management module): any bytes, in any pieces, give lines within the
// limits, without control characters, and the kept ones in order; exactly
// the lines longer than the limit (without the "\r" before their end) are
// counted as cut, with the bytes beyond it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/peer_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose small limits and the piece size, so cuts,
  // gaps and pieces across line ends all happen.
  NORXZPK20::PeerLineLimits limits{static_cast<std::size_t>(data[0] % 64) + 1, 256, 128};
  const std::size_t piece = static_cast<std::size_t>(data[1] % 17) + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t handed = 0;
  NORXZPK20::PeerLineSplitter splitter([&](const std::string& line) {
    if (line.size() > limits.maxLineBytes || line.find('\n') != std::string::npos) std::abort();
    for (unsigned char c : line) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) std::abort();
    }
    handed += line.size() + 1;
  }, {}, limits);
  for (std::size_t at = 0; at < input.size(); at += piece) splitter.Add(input.substr(at, piece));
  splitter.Finish();
  if (handed > limits.keptHead + limits.keptTail) std::abort();

  std::uint64_t cutLines = 0, cutBytes = 0;
  for (std::size_t start = 0; start < input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > limits.maxLineBytes) {
      ++cutLines;
      cutBytes += line.size() - limits.maxLineBytes;
    }
    start = end + 1;
  }
  if (splitter.cutLines() != cutLines || splitter.cutBytes() != cutBytes) std::abort();
  return 0;
}
