// libFuzzer target for the repository's text formats (catalogue, marker,
// supersede list), which come from the server before any signature is
// trusted: any bytes are either refused with RepositoryError or parsed into
// something that formats to a text that parses back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/updaterepo/repo_catalogue.h"

namespace {

template <typename Parse, typename Format>
void RoundTrip(const std::string& input, Parse parse, Format format) {
  std::string once;
  try {
    once = format(parse(input));
  } catch (const updaterepo::RepositoryError&) {
    return;
  }
  try {
    if (format(parse(once)) != once) std::abort();
  } catch (const updaterepo::RepositoryError&) {
    std::abort();  // what we wrote ourselves must read back
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  RoundTrip(input, updaterepo::parseCatalogue, updaterepo::formatCatalogue);
  RoundTrip(input, updaterepo::parseMarker, updaterepo::formatMarker);
  RoundTrip(input, updaterepo::parseSupersedeList, updaterepo::formatSupersedeList);
  return 0;
}
