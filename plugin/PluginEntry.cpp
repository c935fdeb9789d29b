// The plug-in's one exported entry: registers the script functions.
#include "plugin/Registration.h"

// Never throws: the real host would drop the message and unload the library
// while the functions registered so far still point into it. The table is
// fixed at build time, so there is nothing to check before registering.
extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(
    IScriptEnvironment* env) {
  try {
    for (size_t i = 0; i < kRegistrationCount; ++i) {
      const Registration& r = kRegistrations[i];
      env->AddFunction(r.name, r.params, r.apply, nullptr);
    }
  } catch (...) {
  }
  return "imagemagick plug-in";
}
