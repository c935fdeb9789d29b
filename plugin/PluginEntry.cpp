// The plug-in's one exported entry: registers the script functions and
// declares how the host may run them on its threads.
#include "plugin/Registration.h"

namespace {

// Without a mode the host runs a source one call at a time whatever its
// threads; a clip could state its mode only with a newer interface
// version. force is false, so a mode the script sets itself still wins.
void DeclareMtModes(IScriptEnvironment* env) {
  for (size_t i = 0; i < kRegistrationCount; ++i) {
    const Registration& r = kRegistrations[i];
    const AVSValue args[3] = {r.name, static_cast<int>(r.mt_mode), false};
    try {
      env->Invoke("SetFilterMTMode", AVSValue(args, 3), nullptr);
    } catch (const IScriptEnvironment::NotFound&) {
      return;  // a host without threads
    } catch (const AvisynthError&) {
      // That function keeps the host's default.
    }
  }
}

}  // namespace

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
    DeclareMtModes(env);
  } catch (...) {
  }
  return "imagemagick plug-in";
}
