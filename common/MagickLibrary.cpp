#include "common/MagickLibrary.h"

#include <mutex>

#include "common/MagickApi.h"
#include "common/SecurityPolicy.h"

namespace {

std::mutex bracket_lock;
long holders = 0;
// Written only at set-up, while no other holder exists.
bool policy_holds = false;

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
  }
}

MagickLibrary::~MagickLibrary() {
  std::lock_guard<std::mutex> hold(bracket_lock);
  if (--holders == 0) DestroyMagick();
}
#pragma GCC diagnostic pop

bool MagickLibrary::policy_applied() const { return policy_holds; }
