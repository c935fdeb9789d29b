#include "cli/StandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace trel::cli {

namespace {

int g_fd = -1;

}  // namespace

void StandardOutput::Divert() {
  // Above the standard three, closed in any program the command starts.
  g_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
}

int StandardOutput::fd() { return g_fd; }

void StandardOutput::Close() {
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
}

}  // namespace trel::cli
