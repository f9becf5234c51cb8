#pragma once
// The names a download must never take: the files and folders of the
// program directory (what the build ships there and what the programs load
// or write there) and the patterns of provider modules and settings files.
// Acquisitions download into the program directory unless told otherwise,
// and the next run would load, run or obey a file under such a name, so a
// catalogue that lists one is refused whole, before anything is fetched.

#include <string>

namespace updaterepo {

// True when `name` (one path component) belongs to the installation:
// a name of kInstallationNames, or a name ending in ".so", holding ".so."
// (versioned shared objects), ending in ".properties" or ".conf", or
// beginning with "qlpki400." (the installer builds a remote run copies).
bool isInstallationName(const std::string& name);

}  // namespace updaterepo
