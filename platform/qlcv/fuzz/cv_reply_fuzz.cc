// libFuzzer target for the reply reader of the chassis library: the bytes a
// management module sends, split into bounded lines and parsed as replies.
// Every record has the fields its kind needs and no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/qlcv/cv_protocol.h"
#include "platform/text/peer_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0] % 31) + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  NORXZPK20::PeerLineSplitter splitter([](const std::string& line) {
    qlcv::CVReplyLine reply = qlcv::parseReplyLine(line);
    if (reply.kind == qlcv::CVReplyLine::Kind::kMm && reply.fields.size() != 2) std::abort();
    if (reply.kind == qlcv::CVReplyLine::Kind::kModule && reply.fields.size() != 3) std::abort();
    if (reply.kind == qlcv::CVReplyLine::Kind::kLog && (reply.level < 0 || reply.level > 100)) std::abort();
    for (unsigned char c : reply.text) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) std::abort();
    }
  });
  for (std::size_t at = 0; at < input.size(); at += piece) splitter.Add(input.substr(at, piece));
  splitter.Finish();
  return 0;
}
