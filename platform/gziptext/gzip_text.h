#pragma once
// gzip compression of a text held in memory, so that the compressed file can
// be written in one atomic step.

#include <string>

namespace NORXZPK20 {

// The gzip form of `data` (RFC 1952). Throws TZPKException (out of memory)
// when zlib cannot compress.
std::string GzipCompress(const std::string& data);
// The data of a gzip text; throws TZPKException (parse error) on a damaged one.
std::string GzipDecompress(const std::string& gzip);

}  // namespace NORXZPK20
