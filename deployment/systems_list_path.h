#pragma once
// The systems list that Morvex.exe is handed after an acquire and before an
// update, relative to the pack directory: a local path, with the local file
// separator.

#include <string>

#include "platform/zpkos/os_specific.h"

inline std::string SystemsListRelativePath() {
  const std::string& separator = NORXZPK20::TOSSpecific::kFileSeparator;
  return "disk1" + separator + "launchpad" + separator + "content" + separator + "systemsList.xml";
}
