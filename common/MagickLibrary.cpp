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
// The library's own thread count as set up: one a core, or the limit the
// user set (MAGICK_THREAD_LIMIT, OMP_NUM_THREADS, the policy).
MagickSizeType team = 1;
std::atomic<MagickSizeType> shared_out{1};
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

// Every running call gets its share of the library's threads. Each call may
// start a team of the library's threads, and several host threads running
// calls at once would otherwise start one a core each and oversubscribe the
// machine. One call alone, as in every trel worker, keeps the whole team.
// Called by a holder only, so that the library is up; the limit is set
// only when the share changes.
void ShareThreads(long count) {
  MagickSizeType share = team / static_cast<MagickSizeType>(count > 0 ? count : 1);
  if (share == 0) share = 1;
  if (shared_out.exchange(share) != share) SetMagickResourceLimit(ThreadResource, share);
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
      ShareThreads(count + 1);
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
    team = GetMagickResourceLimit(ThreadResource);
    shared_out = team;
  }
  ShareThreads(holders.fetch_add(1) + 1);
}

MagickLibrary::~MagickLibrary() {
  long count = holders.load();
  while (count > 1) {
    // The share is set while this holder still keeps the library up.
    ShareThreads(count - 1);
    if (holders.compare_exchange_weak(count, count - 1)) return;
  }
  std::lock_guard<std::mutex> hold(bracket_lock);
  // Under the lock no other holder can tear the library down, and one that
  // comes meanwhile only raises the count.
  const long left = holders.fetch_sub(1) - 1;
  if (left == 0) {
    SetFatalErrorHandler(previous_fatal);
    previous_fatal = nullptr;
    DestroyMagick();
  } else {
    ShareThreads(left);
  }
}
#pragma GCC diagnostic pop

bool MagickLibrary::policy_applied() const { return policy_holds; }

void MagickLibrary::NoteReading(const char* name) { reading = name; }
