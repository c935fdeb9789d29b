// Argument decoding against a function's parameter string, in one place:
// every call from a script goes through here before its handler sees it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/avisynth.h"

namespace trel::host {

struct Parameter {
  // Empty for an unnamed parameter.
  std::string name;
  // 'c' clip, 'i' integer, 's' string, 'b' true or false.
  char type = 0;
  bool optional() const { return !name.empty(); }
};

using NamedArguments = std::vector<std::pair<std::string, AVSValue>>;

// The parameters of a parameter string such as "c[argva]s[argvb]s"; a
// malformed string is an error naming the function.
std::vector<Parameter> ParseParameters(const std::string& function, const std::string& params);

// One value per declared parameter, in declaration order: positional
// arguments fill parameters from the first on, then named arguments fill
// theirs; an omitted optional parameter stays undefined. Mismatches raise
// ScriptError naming the function and the parameter.
std::vector<AVSValue> DecodeArguments(const std::string& function,
                                      const std::vector<Parameter>& params,
                                      const std::vector<AVSValue>& positional,
                                      const NamedArguments& named);
// The same against a parameter string, parsed first.
std::vector<AVSValue> DecodeArguments(const std::string& function, const std::string& params,
                                      const std::vector<AVSValue>& positional,
                                      const NamedArguments& named);

}  // namespace trel::host
