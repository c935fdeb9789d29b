#include "common/MagickLibrary.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/MagickApi.h"
#include "common/SecurityPolicy.h"

namespace {

std::mutex bracket_lock;
long holders = 0;
// Written only at set-up, while no other holder exists.
bool policy_holds = false;
// The library's own thread count as set up: one a core, or the limit the
// user set (MAGICK_THREAD_LIMIT, OMP_NUM_THREADS, the policy).
MagickSizeType team = 1;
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
void ShareThreads() {
  const MagickSizeType share = team / static_cast<MagickSizeType>(holders);
  SetMagickResourceLimit(ThreadResource, share > 0 ? share : 1);
}

}  // namespace

// The library's set-up and teardown keep their old names; they are declared
// deprecated but are exactly the bracket this design wants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
MagickLibrary::MagickLibrary() {
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (holders++ == 0) {
    InitializeMagick(nullptr);
    // Each set-up loads the library's policy files afresh and a teardown
    // drops what was added, so ours goes in again every time.
    policy_holds = ApplySecurityPolicy();
    // The handler goes with the teardown: the plug-in holding it may be
    // unloaded while the library stays.
    previous_fatal = SetFatalErrorHandler(OnFatal);
    if (previous_fatal == OnFatal) previous_fatal = nullptr;
    team = GetMagickResourceLimit(ThreadResource);
  } else {
    ShareThreads();
  }
}

MagickLibrary::~MagickLibrary() {
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (--holders == 0) {
    SetFatalErrorHandler(previous_fatal);
    previous_fatal = nullptr;
    DestroyMagick();
  } else {
    ShareThreads();
  }
}
#pragma GCC diagnostic pop

bool MagickLibrary::policy_applied() const { return policy_holds; }

void MagickLibrary::NoteReading(const char* name) { reading = name; }
