/*
 * Supplies the flag values from fcntl.h, so the header needs no system include.
 */
#include "platform/zpkos/open_flags.h"

#include <fcntl.h>

namespace NORXZPK20 {

int CreateTruncateWriteFlags() { return O_WRONLY | O_CREAT | O_TRUNC; }

}  // namespace NORXZPK20
