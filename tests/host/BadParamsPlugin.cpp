// A plug-in whose second registration has a malformed parameter string.
#include "plugin/avisynth.h"

namespace {
AVSValue Nothing(AVSValue, void*, IScriptEnvironment*) { return AVSValue(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(
    IScriptEnvironment* env) {
  env->AddFunction("good", "[n]i", Nothing, nullptr);
  env->AddFunction("broken", "[n]i[oops", Nothing, nullptr);
  return "bad plug-in";
}
