#include "plugin/OnceWarning.h"

#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// Across processes the flag must be a lock-free atomic in the page itself.
static_assert(std::atomic<bool>::is_always_lock_free);

OnceWarning::OnceWarning() : given_(&own_) {
  const char* off = std::getenv("TREL_NO_WARNINGS");
  enabled_ = !off || !*off || std::strcmp(off, "0") == 0;
  if (!enabled_) return;
  void* page = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  page_ = page;
  given_ = new (page) std::atomic<bool>(false);
}

OnceWarning::~OnceWarning() {
  if (page_) munmap(page_, sizeof(std::atomic<bool>));
}

void OnceWarning::Issue(const std::string& line) {
  if (!enabled_ || given_->exchange(true)) return;
  // A pipe takes up to PIPE_BUF bytes in one piece, whoever else writes to
  // it; a longer line (a name of thousands of characters) is cut.
  std::string text = line.substr(0, PIPE_BUF - 8) + "\n";
  // On a terminal, a progress line may stand where the cursor is (trel's,
  // the frame server's): the warning clears it rather than glue onto it.
  if (isatty(STDERR_FILENO)) text = "\r\033[K" + text;
  ssize_t n;
  do n = write(STDERR_FILENO, text.data(), text.size());
  while (n < 0 && errno == EINTR);
}
