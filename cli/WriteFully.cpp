/*
 * Repeats writev until no part is left, moving the caller's array forward past what each call
 * wrote.
 */
#include "cli/WriteFully.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace trel::cli {

int WriteFully(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t n = writev(fd, parts, count < IOV_MAX ? count : IOV_MAX);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto done = static_cast<size_t>(n);
    // With parts of 10 and 20 bytes and 15 written, the first is dropped and 15 remain of the
    // second.
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
  return 0;
}

}  // namespace trel::cli
