#pragma once
// minizip's file functions over the OS environment (TOSEnv), so an archive
// is opened and read like every other file of the suite: through the fakes
// and the fault injector in tests. Read only; only a regular file opens.

#include <ioapi.h>

namespace miniunz {

// For unzOpen2_64: opens the archive read-only through GetOSEnv().
zlib_filefunc64_def seamFileFunctions();

}  // namespace miniunz
