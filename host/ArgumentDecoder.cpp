/*
 * Turns the arguments of a script call into one checked value per declared parameter. The
 * parameter string is first parsed into a list; decoding then places positional values by index
 * and named ones by lookup, and last walks the declaration to check presence and type. No value is
 * converted on the way, so a wrong type ends in an error that the helpers at the top put into
 * words.
 */
#include "host/ArgumentDecoder.h"

#include <cctype>
#include <charconv>

#include "host/ScriptError.h"

namespace trel::host {

namespace {

// Also describes the value a script passed, so it knows letters such as 'f' and 'a' that
// ParseParameters refuses in a declaration.
const char* TypeName(char type) {
  switch (type) {
    case 'c': return "a clip";
    case 'b': return "true or false";
    case 'i': return "an integer";
    case 'f': return "a decimal number";
    case 's': return "a string";
    case 'a': return "an array";
    default: return "nothing";
  }
}

const char* BareTypeName(char type) {
  switch (type) {
    case 'c': return "clip";
    case 'b': return "bool";
    case 'i': return "integer";
    default: return "string";
  }
}

// How messages name a parameter: by its name, or by its position when it
// has none.
std::string Describe(const std::vector<Parameter>& params, size_t index) {
  // Being optional means having a name, so the unnamed parameter at index 1 is shown as "argument
  // 2".
  if (params[index].optional()) return "parameter \"" + params[index].name + "\"";
  return "argument " + std::to_string(index + 1);
}

// A decimal value as the script would write it: the shortest digits that
// give the same float.
std::string Shown(float value) {
  char text[32];
  // to_chars writes no terminating null, so its end pointer sets the length. Working on the float
  // itself gives 0.1, where widening to double first would give 0.10000000149011612.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

}  // namespace

std::vector<Parameter> ParseParameters(const std::string& function, const std::string& params) {
  std::vector<Parameter> out;
  auto bad = [&](const std::string& why) -> ScriptError {
    return ScriptError(function + ": bad parameter string \"" + params + "\" (" + why + ")");
  };
  // The body moves i, one parameter a pass. In "si[force]b" the letters at 0 and 1 are unnamed
  // parameters; the bracket at 2 closes at 8, which makes the name "force", and its type is read
  // at 9.
  for (size_t i = 0; i < params.size();) {
    Parameter p;
    if (params[i] == '[') {
      const size_t close = params.find(']', i);
      if (close == std::string::npos) throw bad("unclosed \"[\"");
      p.name = params.substr(i + 1, close - i - 1);
      if (p.name.empty()) throw bad("empty parameter name");
      for (const Parameter& q : out)
        if (q.name == p.name) throw bad("\"" + p.name + "\" declared twice");
      i = close + 1;
      if (i == params.size()) throw bad("name without a type");
    }
    p.type = params[i++];
    if (p.type != 'c' && p.type != 'i' && p.type != 's' && p.type != 'b')
      throw bad(std::string("unknown type letter '") + p.type + "'");
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<AVSValue> DecodeArguments(const std::string& function, const std::string& params,
                                      const std::vector<AVSValue>& positional,
                                      const NamedArguments& named) {
  return DecodeArguments(function, ParseParameters(function, params), positional, named);
}

std::vector<AVSValue> DecodeArguments(const std::string& function,
                                      const std::vector<Parameter>& decl,
                                      const std::vector<AVSValue>& positional,
                                      const NamedArguments& named) {
  if (positional.size() > decl.size())
    throw ScriptError(function + ": too many arguments (at most " + std::to_string(decl.size()) +
                      ")");

  std::vector<AVSValue> values(decl.size());
  std::vector<bool> given(decl.size(), false);
  for (size_t i = 0; i < positional.size(); ++i) {
    values[i] = positional[i];
    given[i] = true;
  }
  for (const auto& [name, value] : named) {
    // decl.size() stands for no match. Asking for optional() as well keeps a named argument with
    // an empty name from matching an unnamed parameter.
    size_t index = decl.size();
    for (size_t i = 0; i < decl.size(); ++i)
      if (decl[i].optional() && decl[i].name == name) index = i;
    if (index == decl.size()) throw ScriptError(function + ": unknown parameter \"" + name + "\"");
    // Tested on given rather than Defined(): a parameter filled by position with an undefined
    // value still counts as given.
    if (given[index]) throw ScriptError(function + ": parameter \"" + name + "\" is given twice");
    values[index] = value;
    given[index] = true;
  }

  for (size_t i = 0; i < decl.size(); ++i) {
    // An undefined value counts as omitted even when the script passed it, which only an optional
    // parameter allows.
    if (!values[i].Defined()) {
      if (!decl[i].optional())
        throw ScriptError(function + ": missing required argument " + std::to_string(i + 1) + " (" +
                          BareTypeName(decl[i].type) + ")");
      continue;
    }
    // Caught before the general type check for a clearer message: 1.5 for an integer is refused,
    // not rounded.
    if (decl[i].type == 'i' && values[i].GetType() == 'f') {
      const std::string who = decl[i].optional() ? decl[i].name : Describe(decl, i);
      throw ScriptError(function + ": " + who + " takes a whole number, got " +
                        Shown(values[i].AsFloat()));
    }
    if (values[i].GetType() != decl[i].type)
      throw ScriptError(function + ": " + Describe(decl, i) + " expects " + TypeName(decl[i].type) +
                        ", got " + TypeName(values[i].GetType()));
  }
  return values;
}

}  // namespace trel::host
