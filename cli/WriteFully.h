// Writes every byte of a list of buffers to a file descriptor, going on
// after partial writes and interrupted calls.
#pragma once

#include <sys/uio.h>

// 0 when everything was written, else the errno of the failed write. The
// parts are used up in the process.
int WriteFully(int fd, iovec* parts, int count);
