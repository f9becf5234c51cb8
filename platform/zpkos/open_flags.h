#pragma once
// The POSIX open flags of a file created (or truncated) and written from its
// start, for peers that take the system's flags in their protocol (an SFTP
// open), so their callers need not include the system's headers.

namespace NORXZPK20 {

int CreateTruncateWriteFlags();

}  // namespace NORXZPK20
