// Writes every byte of a list of buffers to a file descriptor, going on
// after partial writes and interrupted calls.
//
// The command reports errors by exceptions. The one exception to that is
// the low-level write helpers (this one and RawWriter::Send):
// they return 0, or the errno of the write that failed, so that a caller can
// tell a reader that went away (EPIPE) from a real failure.
#pragma once

#include <sys/uio.h>

namespace trel::cli {

// 0 when everything was written, else the errno of the failed write. The
// parts are used up in the process.
int WriteFully(int fd, iovec* parts, int count);

}  // namespace trel::cli
