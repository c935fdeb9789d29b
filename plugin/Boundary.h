// What may leave the plug-in: the host catches only AvisynthError, and any
// other exception ends its process. Handlers and frame requests run their
// work through CrossBoundary, which turns every other error into a script
// error of the host's own kind.
#pragma once

#include <exception>
#include <new>

#include "plugin/avisynth.h"

template <class Work>
auto CrossBoundary(IScriptEnvironment* env, const char* function, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const AvisynthError&) {
    throw;
  } catch (const IScriptEnvironment::NotFound&) {
    env->ThrowError("%s: a function or variable it needs is missing", function);
  } catch (const std::bad_alloc&) {
    env->ThrowError("%s: out of memory", function);
  } catch (const std::exception& e) {
    env->ThrowError("%s: %s", function, e.what());
  } catch (...) {
    env->ThrowError("%s: unexpected error", function);
  }
  // ThrowError raises; the compiler cannot know that of a virtual call.
  throw AvisynthError("trel: the host's ThrowError returned");
}
