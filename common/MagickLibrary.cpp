#include "common/MagickLibrary.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/MagickApi.h"
#include "common/SecurityPolicy.h"

namespace {

// Taken to set the library up or tear it down. While it is up, holders come
// and go without it: a count above zero can only be changed by one more or
// one less holder, never torn down under one, so frames made on many
// threads at once do not queue here.
std::mutex bracket_lock;
std::atomic<long> holders{0};
// Written only at set-up, under the lock and before the count says so.
bool policy_holds = false;
// Threads holding the library now (a thread's nested holders count once),
// the most at once while it is up, and over the last time it was up.
std::atomic<long> threads_in{0};
std::atomic<long> peak{0};
long last_peak = 1;
thread_local int depth = 0;
FatalErrorHandler previous_fatal = nullptr;
thread_local const char* reading = nullptr;

void OnFatal(const ExceptionType severity, const char* reason, const char* description) {
  char line[4096];
  std::snprintf(line, sizeof line, "trel: the image library failed fatally%s%s%s: %s%s%s%s\n",
                reading ? " reading \"" : "", reading ? reading : "", reading ? "\"" : "",
                reason ? reason : "no reason given", description ? " (" : "",
                description ? description : "", description ? ")" : "");
  if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
    // Nothing more can be said.
  }
  if (previous_fatal) previous_fatal(severity, reason, description);
}

// Each call may start a team of the library's threads, and several host
// threads running calls at once would each start one a core and
// oversubscribe the machine, so calls get a share of the team: as many as
// threads ran calls at once the last time the library was up. The library reads its
// thread limit again inside a call (it frees its per-thread buffers by it),
// so the limit changes only at set-up, when no call runs: changed under a
// running call it frees what it never made. One call alone, as in every
// trel worker, keeps the whole team: one a core, or the limit the user set
// (MAGICK_THREAD_LIMIT, OMP_NUM_THREADS, the policy), as each set-up reads it.
void ShareThreads() {
  const MagickSizeType team = GetMagickResourceLimit(ThreadResource);
  MagickSizeType share = team / static_cast<MagickSizeType>(last_peak > 0 ? last_peak : 1);
  if (share == 0) share = 1;
  SetMagickResourceLimit(ThreadResource, share);
}

void Enter() {
  if (depth++ > 0) return;
  const long count = threads_in.fetch_add(1) + 1;
  long seen = peak.load();
  while (count > seen && !peak.compare_exchange_weak(seen, count)) {
  }
}

void Leave() {
  if (--depth == 0) threads_in.fetch_sub(1);
}

}  // namespace

// The library's set-up and teardown keep their old names; they are declared
// deprecated but are exactly the bracket this design wants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
MagickLibrary::MagickLibrary() {
  long count = holders.load();
  while (count > 0)
    if (holders.compare_exchange_weak(count, count + 1)) {
      Enter();
      return;
    }
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (holders.load() == 0) {
    InitializeMagick(nullptr);
    // Each set-up loads the library's policy files afresh and a teardown
    // drops what was added, so ours goes in again every time.
    policy_holds = ApplySecurityPolicy();
    // The handler goes with the teardown: the plug-in holding it may be
    // unloaded while the library stays.
    previous_fatal = SetFatalErrorHandler(OnFatal);
    if (previous_fatal == OnFatal) previous_fatal = nullptr;
    ShareThreads();
  }
  holders.fetch_add(1);
  Enter();
}

MagickLibrary::~MagickLibrary() {
  Leave();
  long count = holders.load();
  while (count > 1)
    if (holders.compare_exchange_weak(count, count - 1)) return;
  std::lock_guard<std::mutex> hold(bracket_lock);
  // Under the lock no other holder can tear the library down, and one that
  // comes meanwhile only raises the count.
  const long left = holders.fetch_sub(1) - 1;
  if (left == 0) {
    SetFatalErrorHandler(previous_fatal);
    previous_fatal = nullptr;
    DestroyMagick();
    last_peak = peak.exchange(0);
  }
}
#pragma GCC diagnostic pop

bool MagickLibrary::policy_applied() const { return policy_holds; }

void MagickLibrary::NoteReading(const char* name) { reading = name; }
