#include "plugin/OnceWarning.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

OnceWarning::OnceWarning() {
  const char* off = std::getenv("TREL_NO_WARNINGS");
  enabled_ = !off || !*off || std::strcmp(off, "0") == 0;
}

void OnceWarning::Issue(const std::string& line) {
  if (!enabled_ || given_.exchange(true)) return;
  // A pipe takes up to PIPE_BUF bytes in one piece, whoever else writes to
  // it; a longer line (a name of thousands of characters) is cut.
  std::string text = line.substr(0, PIPE_BUF - 1) + "\n";
  ssize_t n;
  do n = write(STDERR_FILENO, text.data(), text.size());
  while (n < 0 && errno == EINTR);
}
