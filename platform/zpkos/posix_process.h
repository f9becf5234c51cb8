#pragma once
// Starting a program on POSIX (posix_spawn, no shell); the process part of
// the POSIX TOSEnv. Inside the core library only.

#include "platform/zpkos/os_env.h"

namespace NORXZPK20 {

// `env` answers the program lookup (files and PATH).
TProcessResult PosixRunProcess(TOSEnv* env, const TProcessRequest& request);

}  // namespace NORXZPK20
