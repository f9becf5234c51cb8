// libFuzzer target for the reader of peer lines (remote hosts, the chassis
// management module): any bytes, in any pieces, give lines within the
// limits, without control characters, and the kept ones in order.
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
  return 0;
}
