// Our host with the plug-in's functions registered as the plug-in
// registers them, for tests that call them by name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/ScriptEnvironment.h"

struct RegisteredHost {
  explicit RegisteredHost(trel::host::ScriptEnvironment::FrameOptions options = {});
  PClip Open(const char* function, const std::vector<std::pair<std::string, AVSValue>>& named);
  trel::host::ScriptEnvironment env;
};
