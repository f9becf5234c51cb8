#pragma once
// Making a directory and every missing parent, one level after another.

#include <string>
#include <vector>

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

// Makes each missing directory of `base`, then of `base`/`below` (new ones
// with `mode`). The directories of `base` may be reached through symbolic
// links; below it an existing entry must be a real directory, never a link,
// so that a tree unpacked into `base` cannot be led out of it. Each
// directory made is appended to `made` (when given), in order, so that a
// caller can remove them again. 0, or the system error number with `failed`
// naming the path that failed: ENOTDIR for an entry in the way.
int MakeDirectories(TOSEnv* env, const std::string& base, const std::string& below, unsigned mode,
                    std::vector<std::string>* made, std::string& failed);

}  // namespace NORXZPK20
