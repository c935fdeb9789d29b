/*
 * Adds each entry of the plug-in's registration table to a script environment, so that Open
 * reaches a function by its registered name, passing named arguments only.
 */
#include "tests/support/RegisteredHost.h"

#include "plugin/Registration.h"

RegisteredHost::RegisteredHost(trel::host::ScriptEnvironment::FrameOptions options) : env(options) {
  for (size_t i = 0; i < kRegistrationCount; ++i)
    env.AddFunction(kRegistrations[i].name, kRegistrations[i].params, kRegistrations[i].apply,
                    nullptr);
}

PClip RegisteredHost::Open(const char* function,
                           const std::vector<std::pair<std::string, AVSValue>>& named) {
  return env.Call(function, {}, named).AsClip();
}
