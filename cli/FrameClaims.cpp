/*
 * Hands out frame numbers through atomics in one anonymous shared mapping, which forked workers
 * inherit. Slot 0 holds the next frame and slot k + 1 what worker k noted last. Take notes a frame
 * first and then claims it by moving slot 0 on, and Taken and Next read those slots from whichever
 * process asks.
 */
#include "cli/FrameClaims.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace trel::cli {

static_assert(std::atomic<int>::is_always_lock_free, "shared between processes");

FrameClaims::FrameClaims(int workers, int first, int last) : workers_(workers), last_(last) {
  void* p = mmap(nullptr, sizeof(std::atomic<int>) * static_cast<size_t>(workers + 1),
                 PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::runtime_error(std::string("cannot share frames with the workers: ") +
                             std::strerror(errno));
  shared_ = static_cast<std::atomic<int>*>(p);
  new (&shared_[0]) std::atomic<int>(first);
  for (int k = 0; k < workers; ++k) new (&shared_[k + 1]) std::atomic<int>(-1);
}

FrameClaims::~FrameClaims() {
  munmap(shared_, sizeof(std::atomic<int>) * static_cast<size_t>(workers_ + 1));
}

bool FrameClaims::Take(int k, int* n) {
  const int before = shared_[k + 1].load();
  int next = shared_[0].load();
  for (;;) {
    if (next > last_) {
      // What it noted last was another worker's.
      shared_[k + 1].store(before);
      return false;
    }
    // Noted first: a worker that dies at any point leaves its frame known.
    shared_[k + 1].store(next);
    // On failure next is reloaded with the current counter, so the loop checks the range and notes
    // again: with 5 noted and 6 found, 6 replaces 5.
    if (shared_[0].compare_exchange_weak(next, next + 1)) break;
  }
  *n = next;
  return true;
}

int FrameClaims::Taken(int k) const { return shared_[k + 1].load(); }

int FrameClaims::Next() const { return shared_[0].load(); }

}  // namespace trel::cli
