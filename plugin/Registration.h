// The plug-in's script functions, in the order the entry registers them.
#pragma once

#include <cstddef>

#include "plugin/avisynth.h"

struct Registration {
  const char* name;
  const char* params;
  IScriptEnvironment::ApplyFunc apply;
  // What the entry declares for the function's clips under the host's
  // threads; a script's own SetFilterMTMode still wins.
  MtMode mt_mode;
};

extern const Registration kRegistrations[];
extern const size_t kRegistrationCount;
