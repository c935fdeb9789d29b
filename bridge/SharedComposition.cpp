#include "bridge/SharedComposition.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>

namespace {

// Announced frames at once; a process past them is not waited for.
constexpr int kAnnounced = 256;
// A process waits on the signal of the frame it waits for, so that making
// a frame wakes the one process that comes next, not all of them.
constexpr int kSignals = 64;

}  // namespace

struct SharedComposition::Shared {
  pthread_mutex_t lock;
  pthread_cond_t made[kSignals];
  int announced[kAnnounced];
  alignas(64) unsigned char block[1];  // the coalescer's
};

SharedComposition::SharedComposition(size_t pixels) {
  bytes_ = offsetof(Shared, block) + Coalescer::BlockBytes(pixels);
  void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  auto* s = static_cast<Shared*>(p);
  pthread_mutexattr_t m;
  pthread_mutexattr_init(&m);
  pthread_mutexattr_setpshared(&m, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&m, PTHREAD_MUTEX_ROBUST);
  const bool locked = pthread_mutex_init(&s->lock, &m) == 0;
  pthread_mutexattr_destroy(&m);
  pthread_condattr_t c;
  pthread_condattr_init(&c);
  pthread_condattr_setpshared(&c, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&c, CLOCK_MONOTONIC);
  bool waits = true;
  for (pthread_cond_t& made : s->made) waits = waits && pthread_cond_init(&made, &c) == 0;
  pthread_condattr_destroy(&c);
  if (!locked || !waits) {
    munmap(p, bytes_);
    return;
  }
  for (int& a : s->announced) a = -1;
  shared_ = s;
  coalescer_ = std::make_unique<Coalescer>(s->block, pixels);
}

SharedComposition::~SharedComposition() {
  if (!shared_) return;
  // Each process lets go of its own mapping; the memory goes with the last.
  munmap(shared_, bytes_);
}

SharedComposition::Hold::Hold(SharedComposition& composition) : composition_(composition) {
  Lock();
}

SharedComposition::Hold::~Hold() { pthread_mutex_unlock(&composition_.shared_->lock); }

void SharedComposition::Hold::Lock() {
  if (pthread_mutex_lock(&composition_.shared_->lock) == EOWNERDEAD) {
    // Its holder died half-way: whatever it left is started over.
    composition_.coalescer_->Reset();
    for (int& a : composition_.shared_->announced) a = -1;
    pthread_mutex_consistent(&composition_.shared_->lock);
  }
}

void SharedComposition::Hold::Announce(int n) {
  for (int& a : composition_.shared_->announced)
    if (a < 0) {
      a = n;
      return;
    }
}

void SharedComposition::Hold::Withdraw(int n) {
  for (int& a : composition_.shared_->announced)
    if (a == n) {
      a = -1;
      break;
    }
  pthread_cond_broadcast(&composition_.shared_->made[n % kSignals]);
}

void SharedComposition::Hold::AwaitTurn(int n) {
  Shared& s = *composition_.shared_;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 3;
  for (;;) {
    // The last frame before n that someone announced and has not made.
    const int held = composition_.coalescer_->number();
    int before = -1;
    for (const int a : s.announced)
      if (a > held && a < n) before = std::max(before, a);
    if (before < 0) return;
    const int r = pthread_cond_timedwait(&s.made[before % kSignals], &s.lock, &deadline);
    if (r == EOWNERDEAD) {
      composition_.coalescer_->Reset();
      for (int& a : s.announced) a = -1;
      pthread_mutex_consistent(&s.lock);
    }
    if (r == ETIMEDOUT) return;
  }
}
