#pragma once
// Sending a collected file to its destination: a local directory (the file
// is copied there under its own name, complete or not at all), or a URL
// ("scheme://host/path/") to which libcurl uploads it as path + file name
// (HTTP(S) PUT, FTP(S) STOR, file://).

#include <string>

#include "platform/urltext/url_credentials.h"

namespace NORXZPK20 {

struct TTransferResult {
  bool ok = false;
  std::string target;   // where the file went, credentials masked
  std::string message;  // why it failed
};

TTransferResult TransferFile(const std::string& file, const std::string& destination);

// The URL of the file `name` in the folder `folderURL`: the name is added to
// the path (after a "/"), before any query or fragment.
std::string URLOfFileIn(const std::string& folderURL, const std::string& name);

using urltext::MaskURLCredentials;

}  // namespace NORXZPK20
